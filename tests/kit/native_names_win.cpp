#include <windows.h>

#include <filesystem>

#include "core/utf.h"
#include "kit/fake_tool_kit.h"

namespace orvelle::test_kit {

std::string executable_file_name(const std::string& name) { return name + ".exe"; }

void add_windows_program_name(const core::FilePath&) {}

void copy_system_programs(const core::FilePath& dir, const std::vector<std::string>& names) {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::filesystem::path from(system);
  std::filesystem::create_directories(std::filesystem::path(dir));
  for (const std::string& name : names) {
    std::filesystem::copy_file(from / core::utf8_to_wide(name), std::filesystem::path(dir) / core::utf8_to_wide(name),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace orvelle::test_kit
