// The context menu and the removal steps against the real Windows pieces under Wine: the real
// registry (HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER), the real cmd.exe and msiexec, and a file
// that Windows will not let go of. Every key a test makes is deleted again however it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/detect/checks.h"
#include "app/engine/installer_worker.h"
#include "app/engine/removal_steps.h"
#include "app/engine/worker_message.h"
#include "app/node_git/uninstall_registry.h"
#include "app/shell/context_menu.h"
#include "app/startup/resources.h"
#include "core/path_text.h"
#include "kit/fake_tool/fake_tool_format.h"
#include "kit/fake_tool_kit.h"
#include "kit/forwarding_script.h"
#include "kit/memory_registry.h"
#include "kit/settings_sandbox.h"
#include "kit/temp_dir.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace orvelle::app {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::RegistryHive;
using test_kit::FakeTools;
using test_kit::ScopedEnv;
using test_kit::TempDir;

constexpr auto MACHINE = RegistryHive::local_machine;
constexpr auto USER = RegistryHive::current_user;
using Records = std::vector<WorkerMessage>;

platform::Registry& real() { return platform::system_registry(); }

bool key_exists(RegistryHive hive, const std::string& path) { return real().open_for_reading(hive, path).ok(); }

std::optional<platform::RegistryValue> read(RegistryHive hive, const std::string& path, const char* name) {
  auto key = real().open_for_reading(hive, path);
  if (!key) return std::nullopt;
  auto value = (*key)->read_value(name);
  if (!value) return std::nullopt;
  return *value;
}

void write(RegistryHive hive, const std::string& path, const char* name, const std::string& text) {
  auto key = real().create_for_writing(hive, path);
  ASSERT_TRUE(key) << key.error().message;
  auto written = (*key)->write_string(name, text);
  ASSERT_TRUE(written) << written.error().message;
}

// Deletes the listed keys (deepest first, as given) when it goes.
class KeyCleanup {
 public:
  KeyCleanup(std::vector<std::pair<RegistryHive, std::string>> keys) : keys_(std::move(keys)) { clean(); }
  ~KeyCleanup() { clean(); }

 private:
  void clean() {
    for (const auto& [hive, path] : keys_) (void)real().delete_key(hive, path);
  }
  std::vector<std::pair<RegistryHive, std::string>> keys_;
};

std::string system32() { return platform::get_env("SystemRoot", "C:\\windows") + "\\system32"; }

Records take(UiQueue& queue) { return queue.take_all(); }

// The MSI fixture installed by the real msiexec for one test and removed again after it. The
// fixture calls itself a test package; its entry is renamed so that the removal, which looks
// for names beginning "Node.js", finds it. `code` is its product code, empty when msiexec
// failed or registered no entry.
struct TestNodeMsi {
  explicit TestNodeMsi(fs::path package) : msi(std::move(package)) {
    options.time_limit = 120s;
    if (platform::run_and_wait({msiexec(), "/i", core::path_to_utf8(msi), "/qn"}, options).exit_code != 0) return;
    auto uninstall_key = real().open_for_reading(MACHINE, UNINSTALL_ROOT);
    if (!uninstall_key) return;
    for (std::uint32_t i = 0;; ++i) {
      auto name = (*uninstall_key)->subkey_name(i);
      if (!name || !*name) break;
      const auto display = read(MACHINE, std::string(UNINSTALL_ROOT) + "\\" + **name, "DisplayName");
      if (display && display->text == "Orvelle test Node.js") code = **name;
    }
    if (code) write(MACHINE, std::string(UNINSTALL_ROOT) + "\\" + *code, "DisplayName", "Node.js (Orvelle test)");
  }
  ~TestNodeMsi() { (void)platform::run_and_wait({msiexec(), "/x", core::path_to_utf8(msi), "/qn"}, options); }
  static std::string msiexec() { return system32() + "\\msiexec.exe"; }
  TestNodeMsi(const TestNodeMsi&) = delete;
  TestNodeMsi& operator=(const TestNodeMsi&) = delete;

  fs::path msi;
  platform::RunOptions options;
  std::optional<std::string> code;
};

TEST(RemovalWinTest, MenuWrittenAndRemovedInTheRealRegistry) {
  TempDir root("menu");
  FakeTools tools(root / "path");
  tools.install("taskkill", {.exit_code = 128});
  tools.install("explorer");
  ScopedEnv path("PATH", core::path_to_utf8(root / "path"));
  ScopedEnv system("ORVELLE_TEST_SYSTEM_DIRECTORY", core::path_to_utf8(root / "path"));
  ScopedEnv local("LOCALAPPDATA", core::path_to_utf8(root / core::utf8_to_path("本地")));
  fs::create_directories(root / "res" / "assets");
  test_kit::write_file(root / "res" / "assets" / "icon.ico", "ICON");
  set_packaged_resources_directory_for_testing(root / "res");
  KeyCleanup cleanup({{MACHINE, REG_DIR_SHELL_CMD},
                      {MACHINE, REG_DIR_SHELL},
                      {MACHINE, REG_BG_SHELL_CMD},
                      {MACHINE, REG_BG_SHELL},
                      {USER, REG_CLASSIC_CLSID},
                      {USER, REG_CLASSIC_CLSID_PARENT}});
  UiQueue queue;
  WorkerReporter reporter(queue);

  ASSERT_FALSE(check_context_menu());
  ASSERT_TRUE(write_context_menu(reporter));
  EXPECT_EQ(take(queue).size(), 7u);
  EXPECT_TRUE(check_context_menu());
  const std::string icon = core::path_to_utf8(root / core::utf8_to_path("本地") / "ClaudeCode" / "icon.ico");
  const std::pair<const char*, const char*> keys[] = {{REG_DIR_SHELL, CMD_PS_DIR}, {REG_BG_SHELL, CMD_PS_BG}};
  for (const auto& [verb, command] : keys) {
    EXPECT_EQ(read(MACHINE, verb, "")->text, MENU_LABEL);
    EXPECT_EQ(read(MACHINE, verb, "Icon")->text, icon);
    const auto value = read(MACHINE, std::string(verb) + "\\command", "");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, platform::RegistryValueType::sz);
    EXPECT_EQ(value->text, command);
  }
  const auto classic = read(USER, REG_CLASSIC_CLSID, "");
  ASSERT_TRUE(classic.has_value());
  EXPECT_EQ(classic->text, "");

  ASSERT_TRUE(uninstall_context_menu(reporter));
  EXPECT_EQ(take(queue).back(), (WorkerMessage{DetailMessage{STEP_MENU, "已移除"}}));
  EXPECT_FALSE(check_context_menu());
  for (const char* key : {REG_DIR_SHELL_CMD, REG_DIR_SHELL, REG_BG_SHELL_CMD, REG_BG_SHELL}) {
    EXPECT_FALSE(key_exists(MACHINE, key)) << key;
  }
  EXPECT_FALSE(key_exists(USER, REG_CLASSIC_CLSID_PARENT));
  EXPECT_FALSE(fs::exists(fs::path(core::utf8_to_path(icon)).parent_path())) << "the stored icon goes, with its folder";

  ASSERT_TRUE(uninstall_context_menu(reporter));  // nothing left: still no failure
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (tools.calls("explorer").size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(tools.calls("explorer").size(), 3u);
  std::this_thread::sleep_for(500ms);  // lets the last one end before its folder goes
  set_packaged_resources_directory_for_testing({});
}

TEST(RemovalWinTest, UninstallEntriesFoundInTheRealRegistry) {
  const std::string machine_entry = std::string(UNINSTALL_ROOT) + "\\{0A1B2C3D-ORVELLE-PROBE}";
  const std::string user_entry = std::string(UNINSTALL_ROOT) + "\\OrvelleProbe_is1";
  KeyCleanup cleanup({{MACHINE, machine_entry}, {USER, user_entry}});
  write(MACHINE, machine_entry, "DisplayName", "Orvelle Probe 1.0");
  write(USER, user_entry, "DisplayName", "Orvelle Probe Tool");
  write(USER, user_entry, "QuietUninstallString", " \"C:\\Program Files\\Probe\\unins000.exe\" /SILENT ");
  write(USER, user_entry, "UninstallString", "\"C:\\Program Files\\Probe\\unins000.exe\"");

  EXPECT_EQ(find_uninstall_string("Orvelle Probe"), "{0A1B2C3D-ORVELLE-PROBE}");
  EXPECT_EQ(find_uninstall_string("orvelle probe"), std::nullopt);
  // Anyone can write an entry of their own: its command is never taken.
  EXPECT_EQ(find_uninstall_command("Orvelle Probe"), std::nullopt);
}

// The registry command runs through the real cmd.exe: quotes, blanks, parentheses and an
// ampersand in the uninstaller's path reach it intact, followed by the three flags.
TEST(RemovalWinTest, GitRegistryCommandThroughTheRealCmd) {
  TempDir root("git");
  struct Case {
    const char* program_files;
    std::string (*command)(const std::string& uninstaller);
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"Program Files (x86) & co",
       [](const std::string& u) { return "\"" + u + "\" /SILENT"; },
       {"/SILENT", "/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES"}},
      {"pf", [](const std::string& u) { return u; }, {"/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_files);
    ScopedEnv program_files("ProgramFiles", core::path_to_utf8(root / c.program_files));
    FakeTools git(root / c.program_files / "Git" / "cmd");
    git.install("git", {.stdout_text = "git version 2.44.0.windows.1\n"});
    // In Git's folder, but not where a leftover uninstaller is looked for afterwards.
    FakeTools folder(root / c.program_files / "Git" / "uninstall");
    const fs::path uninstaller = folder.install_script(
        "unins000",
        {"remove_file=" + test_kit::fake_tool_format::escape(core::path_to_utf8(git.path_of("git"))), "exit=0"});
    test_kit::MemoryRegistry registry;
    const std::string entry = std::string(UNINSTALL_ROOT) + "\\Git_is1";
    registry.set_string(MACHINE, entry, "DisplayName", "Git");
    registry.set_string(MACHINE, entry, "Publisher", GIT_PUBLISHER);
    registry.set_string(MACHINE, entry, "QuietUninstallString", c.command(core::path_to_utf8(uninstaller)));
    UiQueue queue;
    WorkerReporter reporter(queue);

    EXPECT_TRUE(uninstall_git(reporter, registry));
    EXPECT_EQ(take(queue),
              (Records{StepMessage{STEP_GIT, STATUS_RUNNING}, LogMessage{"正在卸载 Git...", LEVEL_INFO},
                       LogMessage{"在注册表中找到 Git 卸载命令。", LEVEL_INFO}, LogMessage{"Git 已卸载。", LEVEL_OK},
                       StepMessage{STEP_GIT, STEP_STATUS_PENDING}, DetailMessage{STEP_GIT, "已卸载"}}));
    ASSERT_EQ(folder.calls("unins000").size(), 1u);
    EXPECT_EQ(folder.calls("unins000")[0].args, c.args);
  }
}

// An uninstaller a user can put in place (an HKEY_CURRENT_USER entry named and published like
// Git's, Git's uninstaller under the user's own folder) never runs, as administrator or at all.
TEST(RemovalWinTest, UninstallersAUserCanPlantAreNotRun) {
  TempDir root("planted-git");
  ScopedEnv program_files("ProgramFiles", core::path_to_utf8(root / "pf"));
  ScopedEnv local("LOCALAPPDATA", core::path_to_utf8(root / "local"));
  FakeTools git(root / "pf" / "Git" / "cmd");
  git.install("git", {.stdout_text = "git version 2.44.0.windows.1\n"});
  FakeTools user_folder(root / "local" / "Programs" / "Git");
  const fs::path planted = user_folder.install("unins000");
  const std::string user_entry = std::string(UNINSTALL_ROOT) + "\\Git_is1";
  KeyCleanup cleanup({{USER, user_entry}});
  write(USER, user_entry, "DisplayName", "Git");
  write(USER, user_entry, "Publisher", GIT_PUBLISHER);
  write(USER, user_entry, "QuietUninstallString", "\"" + core::path_to_utf8(planted) + "\"");
  UiQueue queue;
  WorkerReporter reporter(queue);

  EXPECT_FALSE(uninstall_git(reporter));
  EXPECT_TRUE(user_folder.calls("unins000").empty());
}

// A file Windows holds open keeps the package directory alive: npm's failure is then reported.
TEST(RemovalWinTest, ClaudeCodeHeldOpenIsAFailureWithNpmsErrorOutput) {
  TempDir root("npm");
  // npm writes UTF-8 whatever the code page; its message reaches the log as written.
  FakeTools node(root / "pf" / "nodejs");
  test_kit::write_forwarding_script(node.dir() / "npm.cmd", "npm");
  ScopedEnv program_files("ProgramFiles", core::path_to_utf8(root / "pf"));
  node.install_script(
      "npm",
      {"stderr=" + test_kit::fake_tool_format::escape("\r\nnpm ERR! code EBUSY\r\nnpm 错误 资源正忙或被锁定\r\n"),
       "exit_if_arg=1,uninstall"});
  ScopedEnv appdata("APPDATA", core::path_to_utf8(root / "appdata"));
  const fs::path package = root / "appdata" / "npm" / "node_modules" / "@anthropic-ai" / "claude-code";
  fs::create_directories(package);
  test_kit::write_file(package / "cli.js", "x");
  UiQueue queue;
  WorkerReporter reporter(queue);
  {
    std::ifstream held(package / "cli.js");
    ASSERT_TRUE(held.is_open());
    EXPECT_FALSE(uninstall_claude_code(reporter));
  }
  EXPECT_EQ(take(queue),
            (Records{StepMessage{STEP_CLAUDE, STATUS_RUNNING}, LogMessage{"正在卸载 Claude Code...", LEVEL_INFO},
                     LogMessage{"Claude Code 卸载失败:\nnpm ERR! code EBUSY\r\nnpm 错误 资源正忙或被锁定", LEVEL_ERROR},
                     StepMessage{STEP_CLAUDE, STATUS_ERROR}, DetailMessage{STEP_CLAUDE, "卸载失败"}}));
  EXPECT_TRUE(claude_code_exists());
}

// Node.js installed from an MSI: the real msiexec registers the entry, the removal finds its
// product code there and the real msiexec /x takes the product away; wmic is never needed.
TEST(RemovalWinTest, NodeMsiRemovedByTheRealMsiexec) {
  const fs::path msi = test_kit::test_binary_dir() / "test-fixtures" / "fake-node.msi";
  if (!fs::exists(msi)) GTEST_SKIP() << "no MSI fixture in this build";
  TempDir root("node");
  FakeTools(root / "path" / "wbem").install("wmic", {.stdout_text = "ReturnValue = 0;"});
  test_kit::copy_system_programs(root / "path", {"msiexec.exe", "cmd.exe"});
  ScopedEnv system("ORVELLE_TEST_SYSTEM_DIRECTORY", core::path_to_utf8(root / "path"));
  const fs::path node = core::utf8_to_path(platform::get_env("ProgramFiles", "C:\\Program Files")) / "nodejs";
  const TestNodeMsi installed(msi);
  ASSERT_TRUE(fs::exists(node / "node.exe"));
  ASSERT_TRUE(installed.code) << "msiexec registered no uninstall entry";
  const std::optional<std::string> code = installed.code;
  ASSERT_EQ(find_uninstall_string("Node.js"), code);

  UiQueue queue;
  WorkerReporter reporter(queue);
  EXPECT_TRUE(uninstall_node(reporter));
  EXPECT_EQ(take(queue), (Records{StepMessage{STEP_NODE, STATUS_RUNNING}, LogMessage{"正在卸载 Node.js...", LEVEL_INFO},
                                  LogMessage{"Node.js 已卸载。", LEVEL_OK}, StepMessage{STEP_NODE, STEP_STATUS_PENDING},
                                  DetailMessage{STEP_NODE, "已卸载"}}));
  EXPECT_TRUE(FakeTools(root / "path" / "wbem").calls("wmic").empty());
  EXPECT_FALSE(fs::exists(node / "node.exe"));
  EXPECT_FALSE(key_exists(MACHINE, std::string(UNINSTALL_ROOT) + "\\" + *code));
}

// The real steps under the worker: Node.js from the real registry, the model settings from a
// sandbox.
Records removal(const std::set<StepId>& selection) {
  UiQueue queue;
  InstallerWorker worker(queue, system_components());
  worker.start_uninstall(selection);
  Records records;
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  while ((records.empty() || !std::holds_alternative<DoneMessage>(records.back())) &&
         std::chrono::steady_clock::now() < deadline) {
    if (auto record = queue.try_get()) {
      records.push_back(std::move(*record));
    } else {
      std::this_thread::sleep_for(20ms);
    }
  }
  while (worker.is_running()) std::this_thread::sleep_for(5ms);
  return records;
}

// As on current Windows 11, wmic cannot be started (Wine is told not to load it). The Node.js
// installed from its MSI is removed through its entry by the real msiexec; a second removal,
// which finds nothing left and reaches wmic, fails for Node.js alone: the model settings are
// still cleared after it.
TEST(RemovalWinTest, NodeMsiRemovedWithoutWmicAndAFailureStopsNothingElse) {
  const fs::path msi = test_kit::test_binary_dir() / "test-fixtures" / "fake-node.msi";
  if (!fs::exists(msi)) GTEST_SKIP() << "no MSI fixture in this build";
  TempDir root("nowmic");
  const std::string overrides = platform::get_env("WINEDLLOVERRIDES");
  ScopedEnv no_wmic("WINEDLLOVERRIDES", (overrides.empty() ? "" : overrides + ";") + "wmic.exe=d");
  ScopedEnv path("PATH", system32());
  const std::vector<std::string> wmic_args = {system32() + "\\wbem\\wmic.exe",
                                              "product",
                                              "where",
                                              "name like 'Node.js%'",
                                              "call",
                                              "uninstall",
                                              "/nointeractive"};
  const platform::RunResult wmic = platform::run_and_wait(wmic_args);
  ASSERT_FALSE(wmic.ok() && wmic.exit_code == 0) << "wmic still runs: " << wmic.stdout_text;
  const fs::path node = core::utf8_to_path(platform::get_env("ProgramFiles", "C:\\Program Files")) / "nodejs";
  const TestNodeMsi installed(msi);
  ASSERT_TRUE(fs::exists(node / "node.exe"));
  ASSERT_TRUE(installed.code) << "msiexec registered no uninstall entry";
  const std::optional<std::string> code = installed.code;
  test_kit::SettingsSandbox settings;
  const std::string configured = R"({"env": {"ANTHROPIC_AUTH_TOKEN": "sk-1", "ANTHROPIC_BASE_URL": "https://x"}})";
  settings.write(configured);
  const Records model_removed{StepMessage{STEP_MODEL, STATUS_RUNNING}, LogMessage{"正在移除模型配置...", LEVEL_INFO},
                              LogMessage{"模型配置已移除。", LEVEL_OK}, StepMessage{STEP_MODEL, STEP_STATUS_PENDING},
                              DetailMessage{STEP_MODEL, "已移除"}};

  Records expected{StepMessage{STEP_NODE, STATUS_RUNNING}, LogMessage{"正在卸载 Node.js...", LEVEL_INFO},
                   LogMessage{"Node.js 已卸载。", LEVEL_OK}, StepMessage{STEP_NODE, STEP_STATUS_PENDING},
                   DetailMessage{STEP_NODE, "已卸载"}};
  expected.insert(expected.end(), model_removed.begin(), model_removed.end());
  expected.push_back(DoneMessage{true, true});
  EXPECT_EQ(removal({STEP_NODE, STEP_MODEL}), expected);
  EXPECT_FALSE(fs::exists(node / "node.exe"));
  EXPECT_FALSE(key_exists(MACHINE, std::string(UNINSTALL_ROOT) + "\\" + *code));

  settings.write(configured);
  expected = {StepMessage{STEP_NODE, STATUS_RUNNING}, LogMessage{"正在卸载 Node.js...", LEVEL_INFO}};
  if (!wmic.ok()) expected.push_back(LogMessage{"无法运行 wmic: " + wmic.error, LEVEL_WARN});
  expected.insert(expected.end(), {LogMessage{"Node.js 卸载失败或未找到。", LEVEL_ERROR},
                                   StepMessage{STEP_NODE, STATUS_ERROR}, DetailMessage{STEP_NODE, "卸载失败"}});
  expected.insert(expected.end(), model_removed.begin(), model_removed.end());
  expected.push_back(DoneMessage{false, true, {STEP_NODE}});
  EXPECT_EQ(removal({STEP_NODE, STEP_MODEL}), expected);
}

}  // namespace
}  // namespace orvelle::app
