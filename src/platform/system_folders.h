// Folders that only administrators can change, where an elevated program may take the programs
// it runs from. A program found through PATH, the current folder or a user's settings can have
// been put there by anyone who can write to one of those places, so elevated code names every
// program it runs by a path built from these folders.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/file_path.h"

namespace orvelle::platform {

// Windows: System32 (GetSystemDirectoryW). Test builds take ORVELLE_TEST_SYSTEM_DIRECTORY when a
// test sets it; elsewhere there is no such folder and this names one that does not exist.
core::FilePath system_directory();
// Windows: the Windows folder, where explorer.exe lives; elsewhere the same as system_directory.
core::FilePath windows_directory();
// Windows: the 64-bit Program Files folder as the system knows it (the known folder, not the
// environment, which a user's own variables can change). Test builds take the ProgramFiles
// variable. Elsewhere the ProgramFiles variable, "C:\Program Files" when unset.
core::FilePath program_files_directory();

// system_directory() / parts..., e.g. system_program({"wbem", "wmic.exe"}).
core::FilePath system_program(std::initializer_list<std::string_view> parts);

// System32's cmd.exe, never %ComSpec%, which a user's own variables can name. Every command line
// given to it carries /d, which keeps the AutoRun commands of the registry from running.
core::FilePath command_interpreter();

}  // namespace orvelle::platform
