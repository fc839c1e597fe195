#include <filesystem>

#include "kit/fake_tool_kit.h"

namespace orvelle::test_kit {

std::string executable_file_name(const std::string& name) { return name; }

void add_windows_program_name(const core::FilePath& program) {
  const std::filesystem::path target(program);
  const std::filesystem::path link(program.utf8() + ".exe");
  std::error_code ignored;
  if (!std::filesystem::is_symlink(link, ignored)) std::filesystem::create_symlink(target.filename(), link, ignored);
}

void copy_system_programs(const core::FilePath&, const std::vector<std::string>&) {}

}  // namespace orvelle::test_kit
