#include "kit/fake_tool_kit.h"

namespace orvelle::test_kit {

std::string executable_file_name(const std::string& name) { return name; }

void copy_system_programs(const core::FilePath&, const std::vector<std::string>&) {}

}  // namespace orvelle::test_kit
