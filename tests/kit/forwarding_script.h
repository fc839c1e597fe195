// Command scripts shaped like npm.cmd: a script that starts a program beside itself with every
// argument it got and ends with that program's exit code. Started by its full path, it makes a
// small tree of processes (the script's interpreter, then the program), as npm does.
#pragma once

#include <filesystem>
#include <string>

#include "core/file_path.h"

namespace orvelle::test_kit {

// Writes `script` (a .cmd file on Windows, an executable shell script elsewhere) that runs the
// executable named `program` (without its ".exe") in the script's own folder.
void write_forwarding_script(const core::FilePath& script, const std::string& program);

}  // namespace orvelle::test_kit
