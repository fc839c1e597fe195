// How one `npm install -g` attempt is started: its arguments, environment and folder.
#pragma once

#include "core/file_path.h"
#include <string>
#include <vector>

#include "platform/environment.h"

namespace orvelle::app {

// {npm, "install", "-g", package, "--registry", registry_url}.
std::vector<std::string> npm_install_args(const std::string& npm, const std::string& package,
                                          const std::string& registry_url);

// Puts `node_dir` and ";" in front of PATH (whatever the letter case of its name; "" when it is
// unset) unless the folded `node_dir` already occurs anywhere in the folded value. Node.js
// installed a moment ago is on the machine PATH but not yet on ours, and npm.cmd needs its
// node.exe.
void put_node_directory_first(platform::EnvironmentMap& environment, const std::string& node_dir);

// This process's environment with %ProgramFiles%\nodejs ("C:\Program Files" when ProgramFiles
// is unset) put first on PATH when that folder exists, and npm_config_arch=x64 so that
// packages with native parts fetch their x64 builds even from a 32-bit-looking environment.
platform::EnvironmentMap npm_child_environment();

// USERPROFILE; TEMP when it is unset; "C:\" when both are. npm must not run in our own folder,
// which may be a download folder it would litter.
core::FilePath npm_working_directory();

}  // namespace orvelle::app
