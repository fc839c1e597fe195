// The system's own folder (System32), from which the program starts the system's tools by
// their full path: a bare name would be looked up in the program's folder, the current
// directory and PATH first, where anyone could have put a program of that name.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/file_path.h"

namespace orvelle::platform {

// Windows: GetSystemDirectoryW. Elsewhere "/nonexistent/system32", which holds nothing. Test
// builds take ORVELLE_TEST_SYSTEM_DIRECTORY in its place when that variable is set.
core::FilePath system_directory();

// `parts` joined below system_directory(): system_program({"cmd.exe"}).
core::FilePath system_program(std::initializer_list<std::string_view> parts);

}  // namespace orvelle::platform
