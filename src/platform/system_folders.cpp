#include "platform/system_folders.h"

namespace orvelle::platform {

core::FilePath system_program(std::initializer_list<std::string_view> parts) {
  core::FilePath path = system_directory();
  for (const std::string_view part : parts) path /= core::FilePath(part);
  return path;
}

}  // namespace orvelle::platform
