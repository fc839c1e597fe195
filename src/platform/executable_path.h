// The full path of the running executable.
#pragma once

#include <filesystem>

namespace orvelle::platform {

std::filesystem::path executable_path();

}  // namespace orvelle::platform
