// Where the machine's Node.js and Git for Windows are, and the programs in them that elevated
// code may run. Both come from a place only administrators can write: the folder the product's
// installer registered under HKEY_LOCAL_MACHINE, else its default folder under Program Files.
// A node.exe, npm or git.exe found through PATH is never taken: the user's PATH holds folders
// the user can write, and anything planted there would run with our rights.
#pragma once

#include "core/file_path.h"
#include "platform/registry.h"

namespace orvelle::app {

// The value the Node.js MSI writes: HKLM\SOFTWARE\Node.js, InstallPath.
inline constexpr const char* REG_NODE_INSTALL_KEY = "SOFTWARE\\Node.js";
// The value Git for Windows' setup writes: HKLM\SOFTWARE\GitForWindows, InstallPath.
inline constexpr const char* REG_GIT_INSTALL_KEY = "SOFTWARE\\GitForWindows";
inline constexpr const char* REG_INSTALL_PATH_VALUE = "InstallPath";

// The registered folder when it is an absolute path to an existing folder, else
// {Program Files}\nodejs (the MSI's default, where a fresh installation puts it).
core::FilePath node_folder(platform::Registry& registry = platform::system_registry());
// The same for Git: the registered folder, else {Program Files}\Git.
core::FilePath git_folder(platform::Registry& registry = platform::system_registry());

core::FilePath node_program(platform::Registry& registry = platform::system_registry());  // node.exe
core::FilePath npm_script(platform::Registry& registry = platform::system_registry());    // npm.cmd
core::FilePath git_program(platform::Registry& registry = platform::system_registry());   // cmd\git.exe

// Whether `path` lies inside `folder` (compared whole, without regard to letter case).
bool path_is_inside(const core::FilePath& path, const core::FilePath& folder);

}  // namespace orvelle::app
