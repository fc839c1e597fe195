#include "kit/fake_tool_kit.h"

namespace orvelle::test_kit {

std::string executable_file_name(const std::string& name) { return name + ".exe"; }

}  // namespace orvelle::test_kit
