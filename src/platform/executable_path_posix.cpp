#include "platform/executable_path.h"

#include <filesystem>
#include <system_error>

namespace orvelle::platform {

core::FilePath executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? core::FilePath() : core::FilePath(p);
}

}  // namespace orvelle::platform
