#include "platform/process.h"

#include <gtest/gtest.h>

#include "core/path_text.h"
#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"
#include "platform/environment.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;

TEST(ProcessPosixTest, FileWithoutExecutePermission) {
  test_kit::TempDir dir;
  test_kit::FakeTools tools(dir.path());
  const auto tool = tools.install("node");
  fs::permissions(tool, fs::perms::owner_read | fs::perms::owner_write);
  test_kit::ScopedPathPrefix on_path(tools.dir());
  // Not a program to look-ups, and a failure to start when named by its path.
  EXPECT_NE(find_executable_on_path("node"), std::optional(core::FilePath(tool)));
  EXPECT_EQ(run_and_wait({core::path_to_utf8(tool)}).outcome, RunOutcome::start_failed);
}

}  // namespace
}  // namespace orvelle::platform
