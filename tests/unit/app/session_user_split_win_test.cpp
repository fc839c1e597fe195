// The per-user split under Wine: a session user other than our account, with a profile folder
// and a HKEY_USERS\<SID> hive of the test's own. Their PATH entry, their classic-menu switch
// and their settings land there, and nothing lands in our own HKEY_CURRENT_USER or profile; our
// writes into their profile are made with the shell's token on the writing thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <random>

#include "app/detect/environment_conflicts.h"
#include "app/settings/config_manager.h"
#include "app/shell/context_menu.h"
#include "app/shell/user_path.h"
#include "core/utf.h"
#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"
#include "platform/acting_as_session_user.h"
#include "platform/registry.h"
#include "platform/session_user.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;

class SessionUserHiveTest : public testing::Test {
 protected:
  SessionUserHiveTest() {
    std::random_device random;
    sid_ = "S-1-5-21-1000-2000-" + std::to_string(random() % 100000) + "-1001";
    HKEY hive = nullptr;
    RegCreateKeyExW(HKEY_USERS, core::utf8_to_wide(sid_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hive,
                    nullptr);
    if (hive) RegCloseKey(hive);
    fs::create_directories(root_ / "other" / "Roaming");
    platform::use_session_user({sid_,
                                {{"USERPROFILE", (root_ / "other").utf8()},
                                 {"APPDATA", (root_ / "other" / "Roaming").utf8()},
                                 {"LOCALAPPDATA", (root_ / "other" / "Local").utf8()}}});
  }
  ~SessionUserHiveTest() override {
    platform::use_own_account();
    RegDeleteTreeW(HKEY_USERS, core::utf8_to_wide(sid_).c_str());
    RegDeleteKeyW(HKEY_USERS, core::utf8_to_wide(sid_).c_str());
  }

  static bool exists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, core::utf8_to_wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  static std::string value(HKEY root, const std::string& path, const wchar_t* name) {
    wchar_t buffer[2048] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, core::utf8_to_wide(path).c_str(), name, RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buffer,
                     &size) != ERROR_SUCCESS) {
      return "<absent>";
    }
    return core::wide_to_utf8(buffer);
  }

  std::string sid_;
  test_kit::TempDir root_{"session-hive"};
  // Wine has no desktop shell: the user's rights are taken from our own token, the same way.
  test_kit::ScopedEnv shell_is_us_{"ORVELLE_TEST_SIGNED_IN_USER", "self"};
};

TEST_F(SessionUserHiveTest, PerUserKeysAndFilesLandWithTheSessionUser) {
  const bool classic_before = exists(HKEY_CURRENT_USER, REG_CLASSIC_CLSID);
  const std::string own_path_before = value(HKEY_CURRENT_USER, REG_USER_ENV, L"Path");

  const auto added = add_npm_to_user_path();
  ASSERT_TRUE(added && *added);
  set_classic_context_menu(true);
  set_settings_path_for_testing({});
  save_model_config("https://gw.example/anthropic", "sk-test", "m", "m", "m", "测试");

  EXPECT_EQ(value(HKEY_USERS, sid_ + "\\" + REG_USER_ENV, L"Path"), "%APPDATA%\\npm");
  EXPECT_TRUE(exists(HKEY_USERS, sid_ + "\\" + REG_CLASSIC_CLSID));
  EXPECT_TRUE(fs::is_regular_file(root_ / "other" / ".claude" / "settings.json"));
  // Our own account's hive is as it was.
  EXPECT_EQ(exists(HKEY_CURRENT_USER, REG_CLASSIC_CLSID), classic_before);
  EXPECT_EQ(value(HKEY_CURRENT_USER, REG_USER_ENV, L"Path"), own_path_before);

  set_classic_context_menu(false);
  const auto removed = remove_npm_from_user_path();
  EXPECT_TRUE(removed && *removed);
  EXPECT_FALSE(exists(HKEY_USERS, sid_ + "\\" + REG_CLASSIC_CLSID));
}

bool thread_has_a_token() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
  CloseHandle(token);
  return true;
}

TEST_F(SessionUserHiveTest, WritesIntoTheirProfileAreMadeWithTheShellsTokenAndOnlyThere) {
  {
    const platform::ActingAsSessionUser as_the_user;
    EXPECT_TRUE(as_the_user.active());
    EXPECT_TRUE(thread_has_a_token());
  }
  EXPECT_FALSE(thread_has_a_token()) << "our own rights again after the write";

  platform::use_own_account();
  {
    const platform::ActingAsSessionUser as_ourselves;
    EXPECT_FALSE(as_ourselves.active()) << "our own account: nothing to take";
    EXPECT_FALSE(thread_has_a_token());
  }

  platform::use_session_user({sid_, {{"USERPROFILE", (root_ / "other").utf8()}}});
  test_kit::ScopedEnv no_shell("ORVELLE_TEST_SIGNED_IN_USER", std::nullopt);
  set_settings_path_for_testing({});
  EXPECT_THROW(save_model_config("https://gw.example/anthropic", "sk-test", "m", "m", "m"), SettingsError)
      << "without their rights the write is not made with ours";
  EXPECT_FALSE(fs::exists(root_ / "other" / ".claude" / "settings.json"));
}

}  // namespace
}  // namespace orvelle::app
