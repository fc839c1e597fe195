// The per-user part of the work belongs to the user signed in to the desktop, who may be
// another account than the elevated one: with such a session user, every per-user folder comes
// from their environment; with our own account nothing changes.
#include <gtest/gtest.h>

#include "app/npm/npm_child.h"
#include "app/npm/npm_global_prefix.h"
#include "app/settings/config_manager.h"
#include "app/shell/context_menu.h"
#include "app/shell/user_path.h"
#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"
#include "platform/session_user.h"

namespace orvelle::app {
namespace {

using test_kit::ScopedEnv;
using test_kit::TempDir;

class SessionUserSplitTest : public testing::Test {
 protected:
  ~SessionUserSplitTest() override { platform::use_own_account(); }

  platform::SessionUser other_user() const {
    return {"S-1-5-21-1000-2000-3000-1001",
            {{"USERPROFILE", (root_ / "Users" / "other").utf8()},
             {"APPDATA", (root_ / "Users" / "other" / "Roaming").utf8()},
             {"LOCALAPPDATA", (root_ / "Users" / "other" / "Local").utf8()},
             {"npm_config_prefix", ""},
             {"PATH", "C:\\Windows"}}};
  }

  TempDir root_{"session-user"};
  ScopedEnv profile_{"USERPROFILE", (root_ / "Users" / "admin").utf8()};
  ScopedEnv appdata_{"APPDATA", (root_ / "Users" / "admin" / "Roaming").utf8()};
  ScopedEnv local_{"LOCALAPPDATA", (root_ / "Users" / "admin" / "Local").utf8()};
  ScopedEnv prefix_{"npm_config_prefix", std::nullopt};
};

TEST_F(SessionUserSplitTest, OwnAccountKeepsThisProcesssFolders) {
  platform::use_session_user({});  // our own account: no SID
  EXPECT_EQ(platform::session_user_sid(), "");
  EXPECT_EQ(claude_settings_path(), root_ / "Users" / "admin" / ".claude" / "settings.json");
  EXPECT_EQ(user_npm_folder(), (root_ / "Users" / "admin" / "Roaming").utf8() + "\\npm");
  EXPECT_EQ(npm_working_directory(), root_ / "Users" / "admin");
}

TEST_F(SessionUserSplitTest, EveryPerUserFolderComesFromTheSessionUser) {
  platform::use_session_user(other_user());
  const core::FilePath other = root_ / "Users" / "other";
  EXPECT_EQ(platform::session_user_sid(), "S-1-5-21-1000-2000-3000-1001");
  EXPECT_EQ(claude_settings_path(), other / ".claude" / "settings.json");
  EXPECT_EQ(user_npm_folder(), (other / "Roaming").utf8() + "\\npm");
  EXPECT_EQ(npm_working_directory(), other);
  EXPECT_EQ(resolve_icon_path().parent_path().parent_path(), other / "Local");
  const std::vector<core::FilePath> prefixes = npm_global_prefixes();
  ASSERT_FALSE(prefixes.empty());
  EXPECT_EQ(prefixes.back(), other / "Roaming" / "npm");
  // npm runs with the user's own variables, not the elevated account's.
  const platform::EnvironmentMap npm_environment = npm_child_environment();
  EXPECT_EQ(npm_environment.at("APPDATA"), (other / "Roaming").utf8());
  EXPECT_EQ(npm_environment.at("USERPROFILE"), other.utf8());
}

}  // namespace
}  // namespace orvelle::app
