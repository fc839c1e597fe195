#include "platform/executable_path.h"

#include <system_error>

namespace orvelle::platform {

std::filesystem::path executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace orvelle::platform
