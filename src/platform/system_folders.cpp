#include "platform/system_folders.h"

namespace orvelle::platform {

core::FilePath system_program(std::initializer_list<std::string_view> parts) {
  core::FilePath path = system_directory();
  for (std::string_view part : parts) path /= core::FilePath(std::string(part));
  return path;
}

core::FilePath command_interpreter() { return system_program({"cmd.exe"}); }

}  // namespace orvelle::platform
