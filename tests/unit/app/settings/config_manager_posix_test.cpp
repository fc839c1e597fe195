#include "app/settings/config_manager.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "kit/settings_sandbox.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using test_kit::SettingsSandbox;

const std::string OLD = R"({"env": {"ANTHROPIC_AUTH_TOKEN": "old", "FOO": "bar"}})";

// A file-size limit makes the temporary file's write fail half-way, whoever runs the tests
// (root ignores permissions, not this limit).
TEST(ConfigManagerPosixTest, WriteFailingHalfWayLeavesTheOldFileAndNoTemporaryFile) {
  SettingsSandbox sandbox;
  sandbox.write(OLD);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 40;
  const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool threw = false;
  std::string message;
  try {
    save_model_config("https://example.com", "new-key", "sonnet", "opus", "haiku", "name", "model");
  } catch (const SettingsError& e) {
    threw = true;
    message = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);

  EXPECT_TRUE(threw);
  EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
  EXPECT_EQ(sandbox.read(), OLD);
  EXPECT_EQ(sandbox.claude_dir_names(), std::vector<std::string>{"settings.json"});
}

TEST(ConfigManagerPosixTest, ReadOnlyFolderLeavesTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root, where a read-only folder does not stop writes";
  SettingsSandbox sandbox;
  sandbox.write(OLD);
  fs::permissions(sandbox.claude_dir(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(clear_model_config(), SettingsError);
  fs::permissions(sandbox.claude_dir(), fs::perms::owner_all);
  EXPECT_EQ(sandbox.read(), OLD);
  EXPECT_EQ(sandbox.claude_dir_names(), std::vector<std::string>{"settings.json"});
}

TEST(ConfigManagerPosixTest, RewriteKeepsThePermissionBits) {
  SettingsSandbox sandbox;
  sandbox.write(OLD);
  fs::permissions(sandbox.file(), fs::perms::owner_read | fs::perms::owner_write);
  save_model_config("https://example.com", "k", "", "", "");
  EXPECT_EQ(fs::status(sandbox.file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ConfigManagerPosixTest, SettingsFileBehindASymbolicLinkIsWrittenWhereItLives) {
  SettingsSandbox sandbox;
  const fs::path real = sandbox.file().parent_path().parent_path() / "dotfiles" / "settings.json";
  fs::create_directories(real.parent_path());
  test_kit::write_file(real, OLD);
  fs::create_directories(sandbox.claude_dir());
  fs::create_symlink(real, sandbox.file());

  save_model_config("https://example.com", "new", "", "", "");
  EXPECT_TRUE(fs::is_symlink(sandbox.file()));
  EXPECT_NE(test_kit::read_file(real).find("\"ANTHROPIC_AUTH_TOKEN\": \"new\""), std::string::npos);
}

}  // namespace
}  // namespace orvelle::app
