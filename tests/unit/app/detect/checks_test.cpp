#include "app/detect/checks.h"

#include <gtest/gtest.h>

#include "core/path_text.h"
#include "kit/fake_tool_kit.h"
#include "kit/memory_registry.h"
#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {
namespace fs = std::filesystem;
using test_kit::FakeBehaviour;
using test_kit::FakeTools;
using test_kit::ScopedEnv;
using test_kit::TempDir;

// A machine of the test's own: PATH holds only the tools folder; ProgramFiles, APPDATA and
// LOCALAPPDATA point into a temporary folder.
class ChecksTest : public testing::Test {
 protected:
  ChecksTest()
      : tools_(root_ / "path"),
        path_(std::string("PATH"), (root_ / "path").utf8()),
        program_files_("ProgramFiles", (root_ / "pf").utf8()),
        appdata_("APPDATA", (root_ / "appdata").utf8()),
        local_appdata_("LOCALAPPDATA", (root_ / "local").utf8()) {
    set_probe_time_limit_for_testing(std::chrono::milliseconds(1500));
  }
  ~ChecksTest() override { set_probe_time_limit_for_testing(PROBE_TIME_LIMIT); }

  // Installs a fake tool at a fixed location whose file name ends in ".exe" on every platform.
  FakeTools& fallback_tools(const fs::path& dir) {
    fs::create_directories(dir);
    extra_.push_back(std::make_unique<FakeTools>(dir));
    return *extra_.back();
  }
  void install_exe(FakeTools& tools, const std::string& stem, const FakeBehaviour& behaviour) {
    const fs::path installed = tools.install(stem, behaviour);
    const fs::path wanted = tools.dir() / (stem + ".exe");
    if (installed != wanted && !fs::is_symlink(wanted)) fs::create_symlink(installed, wanted);
  }

  TempDir root_{"checks"};
  FakeTools tools_;
  ScopedEnv path_;
  ScopedEnv program_files_;
  ScopedEnv appdata_;
  ScopedEnv local_appdata_;
  std::vector<std::unique_ptr<FakeTools>> extra_;
};

// Only the node.exe of the Node.js folder is asked, even when silent; one on PATH never is.
TEST_F(ChecksTest, NodeIsTheOneInItsInstallFolder) {
  tools_.install("node", {.stdout_text = "v22.0.0\r\n"});
  EXPECT_EQ(check_node(), (CheckResult{false, "未找到"}));
  FakeTools& folder = fallback_tools(root_ / "pf" / "nodejs");
  install_exe(folder, "node", {.stdout_text = "v20.11.0\r\n"});
  EXPECT_EQ(check_node(), (CheckResult{true, "v20.11.0"}));
  install_exe(folder, "node", {});
  EXPECT_EQ(check_node(), (CheckResult{true, ""}));
  EXPECT_EQ(folder.calls("node").size(), 2u);
  EXPECT_TRUE(tools_.calls("node").empty());
}

// An elevated node must not load what the user's own variables name.
TEST_F(ChecksTest, NodeIsAskedWithoutTheUsersNodeAndNpmVariables) {
  ScopedEnv options("NODE_OPTIONS", std::string("--require C:\\Users\\u\\evil.js"));
  ScopedEnv node_path("NODE_PATH", std::string("C:\\Users\\u\\modules"));
  ScopedEnv npm_setting("NPM_CONFIG_SCRIPT_SHELL", std::string("C:\\Users\\u\\evil.exe"));
  FakeTools& folder = fallback_tools(root_ / "pf" / "nodejs");
  install_exe(folder, "node",
              {.stdout_text = "v20.11.0\n", .record_env = {"NODE_OPTIONS", "NODE_PATH", "NPM_CONFIG_SCRIPT_SHELL"}});
  ASSERT_TRUE(check_node().installed);
  const auto calls = folder.calls("node");
  ASSERT_EQ(calls.size(), 1u);
  for (const char* name : {"NODE_OPTIONS", "NODE_PATH", "NPM_CONFIG_SCRIPT_SHELL"}) {
    EXPECT_EQ(calls[0].env.at(name), std::nullopt) << name;
  }
}

TEST_F(ChecksTest, NodeThatHangsIsKilledAndCountsAsAbsent) {
  install_exe(fallback_tools(root_ / "pf" / "nodejs"), "node", {.stdout_text = "v1", .sleep_ms = 30000});
  EXPECT_EQ(check_node(), (CheckResult{false, "未找到"}));
}

TEST_F(ChecksTest, GitVersionDetail) {
  const std::vector<std::pair<FakeBehaviour, CheckResult>> cases = {
      {{.stdout_text = "git version 2.44.0.windows.1\n"}, {true, "v2.44.0"}},
      {{.stdout_text = "git version unknown\n"}, {true, "git version unknown"}},
      {{.stderr_text = "only on stderr 1.2.3\n"}, {true, "v1.2.3"}},
      {{.stdout_text = "git version 2.44.0\n", .exit_code = 2}, {false, "未找到"}},
  };
  FakeTools& git = fallback_tools(root_ / "pf" / "Git" / "cmd");
  for (const auto& [behaviour, expected] : cases) {
    install_exe(git, "git", behaviour);
    EXPECT_EQ(check_git(), expected) << behaviour.stdout_text;
  }
}

TEST_F(ChecksTest, NothingInstalled) {
  EXPECT_EQ(check_node(), (CheckResult{false, "未找到"}));
  EXPECT_EQ(check_git(), (CheckResult{false, "未找到"}));
  EXPECT_EQ(check_claude_code(), (CheckResult{false, "未找到"}));
  EXPECT_EQ(check_windows_terminal(), (CheckResult{false, "未找到"}));
  EXPECT_EQ(get_npm_path(), std::nullopt);
}

// The package folder and its version are no proof that Claude Code runs (since the package
// became a wrapper, npm can leave it without its program): only the program's answer counts.
TEST_F(ChecksTest, ClaudeCodePackageWithoutARunnableProgramIsNotInstalled) {
  const fs::path pkg = root_ / "appdata" / "npm" / "node_modules" / "@anthropic-ai" / "claude-code";
  fs::create_directories(pkg);
  EXPECT_EQ(check_claude_code(), (CheckResult{false, "无法运行"}));  // no package.json
  for (const std::string content : {R"({"name": "x", "version": "1.0.35"})", R"({"version": )", "\xFF\xFE"}) {
    test_kit::write_file(pkg / "package.json", content);
    EXPECT_EQ(check_claude_code(), (CheckResult{false, "无法运行"})) << content;
  }
}

TEST_F(ChecksTest, ClaudeOnPathIsNeverAsked) {
  tools_.install("claude", {.stdout_text = "1.0.35 (Claude Code)\n"});
  EXPECT_EQ(check_claude_code(), (CheckResult{false, "未找到"}));
  EXPECT_TRUE(tools_.calls("claude").empty());
}

TEST_F(ChecksTest, NpmIsTheScriptInTheNodeFolder) {
  tools_.install("npm", {.stdout_text = ""});
  EXPECT_EQ(get_npm_path(), std::nullopt);
  const fs::path script = root_ / "pf" / "nodejs" / "npm.cmd";
  fs::create_directories(script.parent_path());
  test_kit::write_file(script, "@echo off\r\n");
  EXPECT_EQ(get_npm_path(), core::path_to_utf8(script));  // the script is not run
  EXPECT_TRUE(tools_.calls("npm").empty());
}

TEST_F(ChecksTest, WindowsTerminalOnPathOrInWindowsApps) {
  FakeTools& apps = fallback_tools(root_ / "local" / "Microsoft" / "WindowsApps");
  install_exe(apps, "wt", {});
  EXPECT_EQ(check_windows_terminal(), (CheckResult{true, core::path_to_utf8(apps.dir() / "wt.exe")}));
  const fs::path on_path = tools_.install("wt", {});
  EXPECT_EQ(check_windows_terminal(), (CheckResult{true, core::path_to_utf8(on_path)}));
}

// Where the registry cannot tell, the process PATH does for both folders.
TEST(CheckPathEntriesTest, SubstringContainmentIgnoringCase) {
  struct Case {
    std::string path;
    std::optional<std::string> appdata;
    std::vector<std::string> missing;
  };
  const std::vector<Case> cases = {
      {"", "C:\\Users\\u\\AppData\\Roaming", {"C:\\PF\\nodejs", "C:\\Users\\u\\AppData\\Roaming\\npm"}},
      {"c:\\pf\\NODEJS\\;C:\\Users\\U\\AppData\\Roaming\\npm", "C:\\Users\\u\\AppData\\Roaming", {}},
      {"C:\\PF\\nodejs-old;x", "C:\\Users\\u\\AppData\\Roaming", {"C:\\Users\\u\\AppData\\Roaming\\npm"}},
      {"C:\\PF\\nodejs", std::nullopt, {"%APPDATA%\\npm"}},
      {"C:\\PF\\nodejs;%appdata%\\npm", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    ScopedEnv path("PATH", c.path);
    ScopedEnv pf("ProgramFiles", std::string("C:\\PF"));
    ScopedEnv appdata("APPDATA", c.appdata);
    test_kit::MemoryRegistry unreadable;
    unreadable.deny(platform::RegistryHive::current_user, "Environment", test_kit::MemoryRegistry::Deny::opening);
    EXPECT_EQ(check_path_entries(unreadable), c.missing) << c.path;
  }
}

// npm's folder is the user's: their stored Path holds it (in either form), whatever ours has.
TEST(CheckPathEntriesTest, NpmFolderIsLookedForOnTheUsersStoredPath) {
  ScopedEnv path("PATH", std::string("C:\\PF\\nodejs;C:\\Users\\u\\AppData\\Roaming\\npm"));
  ScopedEnv pf("ProgramFiles", std::string("C:\\PF"));
  ScopedEnv appdata("APPDATA", std::string("C:\\Users\\u\\AppData\\Roaming"));
  test_kit::MemoryRegistry registry;
  EXPECT_EQ(check_path_entries(registry), std::vector<std::string>{"C:\\Users\\u\\AppData\\Roaming\\npm"});
  for (const char* stored : {"%APPDATA%\\npm", "D:\\x;c:\\users\\u\\appdata\\roaming\\NPM"}) {
    registry.set_string(platform::RegistryHive::current_user, "Environment", "Path", stored);
    EXPECT_EQ(check_path_entries(registry), std::vector<std::string>{}) << stored;
  }
}

TEST(CheckContextMenuTest, OnlyTheFolderVerbKeyCounts) {
  test_kit::MemoryRegistry registry;
  EXPECT_FALSE(check_context_menu(registry));
  registry.create_key(platform::RegistryHive::local_machine,
                      "SOFTWARE\\Classes\\Directory\\Background\\shell\\ClaudeCode");
  EXPECT_FALSE(check_context_menu(registry));
  registry.create_key(platform::RegistryHive::local_machine, "SOFTWARE\\Classes\\Directory\\shell\\ClaudeCode");
  EXPECT_TRUE(check_context_menu(registry));
  registry.deny(platform::RegistryHive::local_machine, "SOFTWARE\\Classes", test_kit::MemoryRegistry::Deny::opening);
  EXPECT_FALSE(check_context_menu(registry));
}

}  // namespace
}  // namespace orvelle::app
