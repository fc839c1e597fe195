// The running program's own command-line arguments, without the program itself.
#pragma once

#include <string>
#include <vector>

namespace orvelle::platform {

std::vector<std::string> own_arguments();

}  // namespace orvelle::platform
