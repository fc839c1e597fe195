// The running program's own command-line arguments, without the program itself.
#pragma once

#include <string>
#include <vector>

namespace orvelle::platform {

std::vector<std::string> own_arguments();

// Windows: the command line as the process received it, before any splitting, as UTF-8 — what a
// program that reads its own command line (PowerShell's [Environment]::CommandLine) sees. Linux,
// where a program gets only its arguments: empty.
std::string own_command_line();

}  // namespace orvelle::platform
