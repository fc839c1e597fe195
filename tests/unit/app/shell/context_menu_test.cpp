// The folder context menu against the in-memory registry: the keys and values written, the
// command chosen, the icon, removal, the classic-menu switch, the Explorer restart through fake
// tools, the step's records — and why no folder name can change what the PowerShell form runs.
#include "app/shell/context_menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/engine/worker_message.h"
#include "app/startup/resources.h"
#include "core/command_line.h"
#include "core/path_text.h"
#include "kit/fake_tool_kit.h"
#include "kit/memory_registry.h"
#include "kit/temp_dir.h"
#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/process.h"
#include "platform/session.h"

namespace orvelle::app {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::RegistryHive;
using platform::RegistryValueType;
using test_kit::FakeTools;
using test_kit::MemoryRegistry;
using test_kit::ScopedEnv;
using test_kit::TempDir;

constexpr auto MACHINE = RegistryHive::local_machine;
constexpr auto USER = RegistryHive::current_user;
using Records = std::vector<WorkerMessage>;

void put(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  test_kit::write_file(file, content);
}

// A copy of fake_tool whose file name ends in ".exe" on every platform, as explorer.exe must.
void install_exe(FakeTools& tools, const std::string& stem, const test_kit::FakeBehaviour& behaviour = {}) {
  const fs::path installed = tools.install(stem, behaviour);
  const fs::path wanted = tools.dir() / (stem + ".exe");
  if (installed != wanted && !fs::is_symlink(wanted)) fs::create_symlink(installed, wanted);
}

// A machine of the test's own: PATH holds only the tools folder (taskkill and explorer.exe are
// fakes), LOCALAPPDATA and the packaged resources are temporary folders.
class ContextMenuTest : public testing::Test {
 protected:
  ContextMenuTest() {
    fs::create_directories(resources_);
    set_packaged_resources_directory_for_testing(resources_);
    tools_.install("taskkill", {.stderr_text = "ERROR: The process \"explorer.exe\" not found.\n", .exit_code = 128});
    install_exe(tools_, "explorer");
  }
  ~ContextMenuTest() override {
    // Lets each detached start end before its folder goes.
    wait_for_explorer_calls(explorer_starts_);
    if (explorer_starts_ > 0) std::this_thread::sleep_for(300ms);
    set_packaged_resources_directory_for_testing({});
  }

  std::optional<platform::RegistryValue> value(RegistryHive hive, const char* key, const char* name) const {
    return registry_->value(hive, key, name);
  }
  std::string text(const char* key, const char* name = "") const {
    const auto v = value(MACHINE, key, name);
    EXPECT_TRUE(v.has_value()) << key << " " << name;
    if (!v) return {};
    EXPECT_EQ(v->type, RegistryValueType::sz) << key << " " << name;
    return v->text;
  }
  fs::path stored_icon() const { return root_ / "local" / "ClaudeCode" / "icon.ico"; }

  Records run_step() {
    WorkerReporter reporter(queue_);
    result_ = write_context_menu(reporter, *registry_);
    return queue_.take_all();
  }

  void expect_explorer_started(size_t times) {
    explorer_starts_ = times;
    wait_for_explorer_calls(times);
    EXPECT_EQ(tools_.calls("explorer").size(), times);
  }
  void wait_for_explorer_calls(size_t times) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (tools_.calls("explorer").size() < times && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
  }

  TempDir root_{"menu"};
  fs::path resources_ = root_ / "res";
  FakeTools tools_{root_ / "path"};
  ScopedEnv path_{"PATH", (root_ / "path").utf8()};
  ScopedEnv system_{"ORVELLE_TEST_SYSTEM_DIRECTORY", (root_ / "path").utf8()};
  ScopedEnv local_appdata_{"LOCALAPPDATA", (root_ / "local").utf8()};
  std::unique_ptr<MemoryRegistry> registry_ = std::make_unique<MemoryRegistry>();
  UiQueue queue_;
  bool result_ = false;
  size_t explorer_starts_ = 0;
};

TEST_F(ContextMenuTest, StepWritesEveryKeySwitchesTheClassicMenuOnAndRestartsExplorer) {
  put(resources_ / "assets" / "icon.ico", "ICON");

  EXPECT_EQ(
      run_step(),
      (Records{StepMessage{STEP_MENU, STATUS_RUNNING}, LogMessage{"正在写入右键菜单注册表...", LEVEL_INFO},
               LogMessage{"右键菜单已写入。", LEVEL_OK}, LogMessage{"已启用经典右键菜单 (Windows 11)。", LEVEL_OK},
               LogMessage{"资源管理器已重启，右键菜单生效。", LEVEL_OK}, StepMessage{STEP_MENU, STATUS_OK},
               DetailMessage{STEP_MENU, "已安装"}}));
  EXPECT_TRUE(result_);

  const std::string icon = core::path_to_utf8(stored_icon());
  EXPECT_EQ(test_kit::read_file(stored_icon()), "ICON");
  for (const char* verb : {REG_DIR_SHELL, REG_BG_SHELL}) {
    EXPECT_EQ(text(verb), "从这里启动 Claude Code");
    EXPECT_EQ(text(verb, "Icon"), icon);
  }
  EXPECT_EQ(text(REG_DIR_SHELL_CMD), CMD_PS_DIR);
  EXPECT_EQ(text(REG_BG_SHELL_CMD), CMD_PS_BG);
  const auto classic = value(USER, REG_CLASSIC_CLSID, "");
  ASSERT_TRUE(classic.has_value());
  EXPECT_EQ(classic->type, RegistryValueType::sz);
  EXPECT_EQ(classic->text, "");

  // A failing taskkill (Explorer not running) is ignored; a new Explorer is started regardless.
  ASSERT_EQ(tools_.calls("taskkill").size(), 1u);
  // Only this session's Explorer: the desktops of other signed-in users are not ours to end.
  const std::string session = "SESSION eq " + std::to_string(platform::current_session_id().value());
  EXPECT_EQ(tools_.calls("taskkill")[0].args, (std::vector<std::string>{"/F", "/IM", "explorer.exe", "/FI", session}));
  expect_explorer_started(1);
  EXPECT_TRUE(tools_.calls("explorer")[0].args.empty());
}

TEST_F(ContextMenuTest, WindowsTerminalDecidesTheCommandOfBothKeys) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* dir_command;
    const char* bg_command;
  };
  const Case cases[] = {
      {"absent", [] {}, CMD_PS_DIR, CMD_PS_BG},
      {"on PATH", [&] { tools_.install("wt"); }, CMD_WT_DIR, CMD_WT_BG},
      {"only under WindowsApps",
       [&] {
         fs::remove(tools_.path_of("wt"));
         FakeTools apps(root_ / "local" / "Microsoft" / "WindowsApps");
         install_exe(apps, "wt");
       },
       CMD_WT_DIR, CMD_WT_BG},
  };
  for (const Case& c : cases) {
    c.arrange();
    write_context_menu_entries(*registry_);
    EXPECT_EQ(text(REG_DIR_SHELL_CMD), c.dir_command) << c.name;
    EXPECT_EQ(text(REG_BG_SHELL_CMD), c.bg_command) << c.name;
  }
  EXPECT_EQ(wt_command("%V"), CMD_WT_DIR);
  EXPECT_EQ(wt_command("%W"), CMD_WT_BG);
  EXPECT_EQ(wt_command("%1"), CMD_WT_BG);
}

TEST_F(ContextMenuTest, IconComesFromTheFirstSourceThatExists) {
  const fs::path beside_exe = platform::executable_path().parent_path();
  ASSERT_FALSE(fs::exists(beside_exe / "icon.ico"));
  ASSERT_FALSE(fs::exists(beside_exe / "assets" / "icon.ico"));
  struct Case {
    std::vector<std::pair<const char*, const char*>> files;  // relative to the resources, content
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {{{"assets/icon.ico", "A"}, {"icon.ico", "B"}}, "A"},
      {{{"icon.ico", "B"}}, "B"},
      {{{"assets", nullptr}}, std::nullopt},  // a folder of that name is no icon
  };
  for (const Case& c : cases) {
    fs::remove_all(resources_);
    fs::remove_all(root_ / "local");
    fs::create_directories(resources_);
    for (const auto& [file, content] : c.files) {
      if (content) {
        put(resources_ / file, content);
      } else {
        fs::create_directories(resources_ / file);
      }
    }
    ensure_icon(resolve_icon_path());
    ASSERT_TRUE(fs::is_directory(stored_icon().parent_path()));
    EXPECT_EQ(fs::exists(stored_icon()), c.stored.has_value());
    if (c.stored) {
      EXPECT_EQ(test_kit::read_file(stored_icon()), *c.stored);
    }
  }
}

TEST_F(ContextMenuTest, NoIconLeavesNoIconValueButKeepsAnEarlierOne) {
  ASSERT_TRUE(run_step().size() == 7u && result_);
  EXPECT_FALSE(value(MACHINE, REG_DIR_SHELL, "Icon").has_value());
  EXPECT_FALSE(value(MACHINE, REG_BG_SHELL, "Icon").has_value());

  registry_->set_string(MACHINE, REG_DIR_SHELL, "Icon", "C:\\old\\icon.ico");
  write_context_menu_entries(*registry_);
  EXPECT_EQ(text(REG_DIR_SHELL, "Icon"), "C:\\old\\icon.ico");
  expect_explorer_started(1);
}

TEST_F(ContextMenuTest, RunningTwiceWritesTheSameValuesAgain) {
  put(resources_ / "icon.ico", "ONE");
  ASSERT_TRUE(run_step().size() == 7u && result_);
  put(resources_ / "icon.ico", "TWO");
  ASSERT_TRUE(run_step().size() == 7u && result_);
  EXPECT_EQ(test_kit::read_file(stored_icon()), "TWO");
  EXPECT_EQ(text(REG_DIR_SHELL), MENU_LABEL);
  EXPECT_EQ(text(REG_BG_SHELL_CMD), CMD_PS_BG);
  EXPECT_EQ(registry_->value_names(MACHINE, REG_DIR_SHELL), (std::vector<std::string>{"", "Icon"}));
  expect_explorer_started(2);
}

TEST_F(ContextMenuTest, LocalAppDataUnsetStoresTheIconUnderHome) {
  ScopedEnv no_local("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(resolve_icon_path(), platform::home_directory() / "ClaudeCode" / "icon.ico");
}

TEST_F(ContextMenuTest, StepFailuresLeaveWhatWasWrittenAndTouchNothingAfter) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<std::string()> failure_text;  // the {exc} of the failure line
    size_t ok_lines;                            // ok log lines before the failure
  };
  const Case cases[] = {
      {"not elevated", [&] { registry_->deny(MACHINE, "", MemoryRegistry::Deny::writing); },
       [&] {
         auto refused = registry_->create_for_writing(MACHINE, REG_DIR_SHELL);
         return refused.error().message;
       },
       0},
      {"icon folder cannot be made",
       [&] { test_kit::write_file(root_ / "local", "a file where the folder should be"); },
       [] { return std::string(); }, 0},
      {"classic key refused", [&] { registry_->deny(USER, "Software\\Classes", MemoryRegistry::Deny::writing); },
       [&] { return registry_->create_for_writing(USER, REG_CLASSIC_CLSID).error().message; }, 1},
      {"taskkill missing", [&] { fs::remove(tools_.path_of("taskkill")); }, [] { return std::string(); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_ = std::make_unique<MemoryRegistry>();
    fs::remove_all(root_ / "local");
    tools_.install("taskkill");
    c.arrange();

    const Records records = run_step();
    EXPECT_FALSE(result_);
    ASSERT_EQ(records.size(), 2 + c.ok_lines + 3);
    const auto& failure = std::get<LogMessage>(records[2 + c.ok_lines]);
    EXPECT_EQ(failure.level, LEVEL_ERROR);
    EXPECT_TRUE(failure.msg.starts_with("右键菜单设置失败: ")) << failure.msg;
    EXPECT_GT(failure.msg.size(), std::string("右键菜单设置失败: ").size());
    if (const std::string expected = c.failure_text(); !expected.empty()) {
      EXPECT_EQ(failure.msg, "右键菜单设置失败: " + expected);
    }
    EXPECT_EQ(records[records.size() - 2], (WorkerMessage{StepMessage{STEP_MENU, STATUS_ERROR}}));
    EXPECT_EQ(records.back(), (WorkerMessage{DetailMessage{STEP_MENU, "失败"}}));
    EXPECT_EQ(registry_->has_key(MACHINE, REG_BG_SHELL_CMD), c.ok_lines > 0);
    EXPECT_EQ(registry_->has_key(USER, REG_CLASSIC_CLSID), c.ok_lines > 1);
  }
  EXPECT_TRUE(tools_.calls("explorer").empty());
}

TEST_F(ContextMenuTest, RemovalDeletesTheFourKeysAndSkipsAbsentOnes) {
  remove_context_menu_entries(*registry_);  // nothing there: no failure
  EXPECT_EQ(registry_->change_count(), 0u);

  write_context_menu_entries(*registry_);
  registry_->create_key(MACHINE, "SOFTWARE\\Classes\\Directory\\shell\\Other");
  (void)registry_->delete_key(MACHINE, REG_BG_SHELL_CMD);  // half gone already
  remove_context_menu_entries(*registry_);
  for (const char* key : {REG_DIR_SHELL_CMD, REG_DIR_SHELL, REG_BG_SHELL_CMD, REG_BG_SHELL}) {
    EXPECT_FALSE(registry_->has_key(MACHINE, key)) << key;
  }
  EXPECT_TRUE(registry_->has_key(MACHINE, "SOFTWARE\\Classes\\Directory\\shell\\Other"));
  EXPECT_TRUE(fs::exists(stored_icon().parent_path()));  // the icon folder stays
}

TEST_F(ContextMenuTest, RemovalStopsAtTheFirstRealFailure) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool folder_command_left;
  };
  const Case cases[] = {
      {"verb key with a subkey of someone else's",
       [&] { registry_->create_key(MACHINE, std::string(REG_DIR_SHELL) + "\\extra"); }, false},
      {"not elevated", [&] { registry_->deny(MACHINE, "", MemoryRegistry::Deny::writing); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_ = std::make_unique<MemoryRegistry>();
    write_context_menu_entries(*registry_);
    c.arrange();
    EXPECT_THROW(remove_context_menu_entries(*registry_), ContextMenuError);
    EXPECT_EQ(registry_->has_key(MACHINE, REG_DIR_SHELL_CMD), c.folder_command_left);
    EXPECT_TRUE(registry_->has_key(MACHINE, REG_DIR_SHELL));
    EXPECT_TRUE(registry_->has_key(MACHINE, REG_BG_SHELL_CMD));  // the background was not reached
  }
}

TEST_F(ContextMenuTest, ClassicMenuOffRemovesTheKeyAndItsParent) {
  set_classic_context_menu(false, *registry_);  // never on: no failure
  set_classic_context_menu(true, *registry_);
  set_classic_context_menu(true, *registry_);
  set_classic_context_menu(false, *registry_);
  EXPECT_FALSE(registry_->has_key(USER, REG_CLASSIC_CLSID));
  EXPECT_FALSE(registry_->has_key(USER, REG_CLASSIC_CLSID_PARENT));
  EXPECT_TRUE(registry_->has_key(USER, "Software\\Classes\\CLSID"));

  // A parent that holds more than our key stays, and that is no failure.
  set_classic_context_menu(true, *registry_);
  registry_->create_key(USER, std::string(REG_CLASSIC_CLSID_PARENT) + "\\Other");
  set_classic_context_menu(false, *registry_);
  EXPECT_FALSE(registry_->has_key(USER, REG_CLASSIC_CLSID));
  EXPECT_TRUE(registry_->has_key(USER, REG_CLASSIC_CLSID_PARENT));

  // Deleting the key itself is refused: that is a failure.
  set_classic_context_menu(true, *registry_);
  registry_->deny(USER, REG_CLASSIC_CLSID, MemoryRegistry::Deny::writing);
  EXPECT_THROW(set_classic_context_menu(false, *registry_), ContextMenuError);
}

TEST_F(ContextMenuTest, RestartExplorerNeedsBothPrograms) {
  restart_explorer();
  expect_explorer_started(1);
  fs::remove(tools_.path_of("taskkill"));
  EXPECT_THROW(restart_explorer(), platform::ProcessStartError);
  tools_.install("taskkill");
  fs::remove(tools_.dir() / "explorer.exe");
  fs::remove(tools_.path_of("explorer"));
  EXPECT_THROW(restart_explorer(), platform::ProcessStartError);
}

// ---------------------------------------------------------------------------------------------
// Every form, folder by folder, as Windows would run it. PowerShell itself is not available to
// the tests, so each stage is modelled by its documented rule:
//  1. Explorer replaces the placeholder with the folder's path, as it is.
//  2. powershell.exe splits its command line by the Windows argument rules (CommandLineToArgvW,
//     core::split_windows_arguments), takes its switches, then joins every argument after
//     -Command with single blanks and runs the result as one script.
//  3. In that script, "#" at the start of a token begins a comment that only CR or LF ends.
//  4. The script reads the unsplit command line ([Environment]::CommandLine) and takes what
//     follows its last "#::".
// (The Windows Terminal forms' last stage, the start of wt.exe, is run for real under Wine:
// context_menu_win_test.cpp.)

// The code that runs, the same for every folder; its only "#" is inside a single-quoted string.
constexpr const char* POWER_SHELL_SCRIPT =
    "$l=[Environment]::CommandLine; Set-Location -LiteralPath ($l.Substring($l.LastIndexOf('#::')+3)) "
    "-ErrorAction Stop; claude";
constexpr const char* TERMINAL_LAUNCHER_SCRIPT =
    "$l=[Environment]::CommandLine; $w=(Get-Command wt.exe -CommandType Application -ErrorAction SilentlyContinue "
    "| Select-Object -First 1).Path; if (-not $w) {$w=$env:LOCALAPPDATA+'\\Microsoft\\WindowsApps\\wt.exe'}; "
    "$s=New-Object Diagnostics.ProcessStartInfo($w, '-d . powershell -NoExit -Command claude'); "
    "$s.UseShellExecute=$false; $s.WorkingDirectory=$l.Substring($l.LastIndexOf('#::')+3); "
    "[void][Diagnostics.Process]::Start($s)";

std::string substituted(std::string command, std::string_view placeholder, std::string_view folder) {
  const size_t at = command.find(placeholder);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(command.find('%', at + placeholder.size()), std::string::npos);  // nothing else to substitute
  EXPECT_EQ(command.find('%'), at);
  return command.replace(at, placeholder.size(), folder);
}

// Folder names that Explorer may paste: every character the command's readers treat specially.
const std::vector<std::string>& hostile_folders() {
  static const std::vector<std::string> folders = {
      "C:\\Users\\me\\My Projects",
      "C:\\two  blanks  inside",
      "C:\\x;calc",
      "C:\\x; calc",
      "C:\\x \\; calc",
      "C:\\x; Remove-Item -Recurse C:\\",
      "C:\\$env:USERPROFILE",
      "C:\\$(calc)",
      "C:\\a`$b`",
      "C:\\(x) y",
      "C:\\it's",
      "C:\\a'; calc; '",
      "C:\\[abc]",
      "C:\\a #b",
      "C:\\#start",
      "C:\\-Command calc",
      "C:\\--% stop",
      "C:\\a & b | c > d ^ e",
      "C:\\%USERPROFILE%",
      "C:\\wow!",
      "C:\\@(1),{2}",
      "C:\\\u2018curly\u2019 \u201cquotes\u201d",
      "C:\\a\u2028b\u0085c",
      "C:\\中文 目录",
      "C:\\trailing dot.",
      "C:\\",
      "D:\\trailing\\",
      "\\\\server\\share\\dir",
      "\\\\server\\share x;calc",
      "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}",
  };
  return folders;
}

struct Form {
  const char* command;
  const char* placeholder;
  std::vector<std::string> switches;  // powershell.exe's arguments before -Command
  const char* script;
};

const Form FORMS[] = {
    {CMD_PS_DIR, "%V", {"-NoExit"}, POWER_SHELL_SCRIPT},
    {CMD_PS_BG, "%W", {"-NoExit"}, POWER_SHELL_SCRIPT},
    {CMD_WT_DIR, "%V", {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden"}, TERMINAL_LAUNCHER_SCRIPT},
    {CMD_WT_BG, "%W", {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden"}, TERMINAL_LAUNCHER_SCRIPT},
};

TEST(ContextMenuCommandTest, NoFolderNameChangesWhatRuns) {
  for (const Form& form : FORMS) {
    for (const std::string& folder : hostile_folders()) {
      SCOPED_TRACE(std::string(form.placeholder) + " " + form.script + "\n" + folder);
      const std::string command_line = substituted(form.command, form.placeholder, folder);
      const std::string program = "powershell.exe ";
      ASSERT_TRUE(command_line.starts_with(program));

      // 2. What powershell.exe takes from its arguments.
      const std::vector<std::string> args = core::split_windows_arguments(command_line.substr(program.size()));
      const size_t n = form.switches.size();
      ASSERT_GE(args.size(), n + 3);
      EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(n)), form.switches);
      EXPECT_EQ(args[n], "-Command");
      EXPECT_EQ(args[n + 1], form.script);
      std::string script;
      for (size_t i = n + 1; i < args.size(); ++i) script += (i > n + 1 ? " " : "") + args[i];

      // 3. Everything after the fixed code is one comment to the end of the script.
      const std::string rest = script.substr(std::string(form.script).size());
      EXPECT_TRUE(rest.starts_with(" #::")) << rest;
      EXPECT_EQ(rest.find_first_of("\r\n"), std::string::npos);

      // 4. The folder the script uses is exactly the folder, read as data.
      EXPECT_EQ(command_line.substr(command_line.rfind("#::") + 3), folder);
    }
  }
}

// What Windows Terminal is given is the same text for every folder, and under its own rules
// (the Windows splitter, then a new command at each ";" no backslash precedes, then
// environment variables expanded) it is one command: a tab in "." running claude.
TEST(ContextMenuCommandTest, WindowsTerminalIsGivenNothingOfTheFolder) {
  const std::string quoted = std::string("'") + WT_TAB_ARGUMENTS + "'";
  EXPECT_NE(std::string(TERMINAL_LAUNCHER_SCRIPT).find("ProcessStartInfo($w, " + quoted + ")"), std::string::npos);
  EXPECT_EQ(core::split_windows_arguments(WT_TAB_ARGUMENTS),
            (std::vector<std::string>{"-d", ".", "powershell", "-NoExit", "-Command", "claude"}));
  EXPECT_EQ(std::string(WT_TAB_ARGUMENTS).find_first_of(";%\"\\"), std::string::npos);
  // The directory it opens is the working directory the launcher gives it, which is the
  // folder as read above.
  EXPECT_NE(std::string(TERMINAL_LAUNCHER_SCRIPT).find("$s.WorkingDirectory=$l.Substring($l.LastIndexOf('#::')+3)"),
            std::string::npos);
}

TEST(ContextMenuCommandTest, FormsDifferOnlyInThePlaceholder) {
  EXPECT_EQ(substituted(CMD_PS_DIR, "%V", "F"), substituted(CMD_PS_BG, "%W", "F"));
  EXPECT_EQ(substituted(CMD_WT_DIR, "%V", "F"), substituted(CMD_WT_BG, "%W", "F"));
}

}  // namespace
}  // namespace orvelle::app
