#include "app/settings/config_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/settings_sandbox.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;

// A read-only settings file cannot be replaced; the failure reaches the caller and the old
// content stays, with no temporary file left beside it.
TEST(ConfigManagerWinTest, ReadOnlyFileLeavesTheOldFile) {
  test_kit::SettingsSandbox sandbox;
  const std::string old = R"({"env": {"ANTHROPIC_AUTH_TOKEN": "old"}})";
  sandbox.write(old);
  fs::permissions(sandbox.file(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);

  EXPECT_THROW(save_model_config("https://example.com", "new", "", "", ""), SettingsError);
  EXPECT_THROW(clear_model_config(), SettingsError);

  fs::permissions(sandbox.file(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(sandbox.read(), old);
  EXPECT_EQ(sandbox.claude_dir_names(), std::vector<std::string>{"settings.json"});
}

}  // namespace
}  // namespace orvelle::app
