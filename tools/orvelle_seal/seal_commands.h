// The commands of orvelle-seal, apart from the process around them so tests can run them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvelle::seal_tool {

// Runs one command line (without the program name); writes results to `out` and problems to
// `err`; returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orvelle::seal_tool
