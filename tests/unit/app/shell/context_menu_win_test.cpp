// The registered commands run as Explorer runs them: the test pastes each folder's path in place
// of the placeholder, as Explorer does, and hands the text to CreateProcess. Fakes stand in for
// powershell.exe, wt.exe and every program a folder's name could try to start; each records the
// command line and arguments it received and the directory it was started in.
#include "app/shell/context_menu.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/path_text.h"
#include "core/utf.h"
#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"
#include "platform/process.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_kit::FakeTools;
using test_kit::ScopedEnv;
using test_kit::TempDir;

// What a folder's name might start instead of, or besides, the terminal.
const char* const INTRUDERS[] = {"calc", "notepad", "claude"};

struct Folder {
  std::string path;  // as Explorer gives it
  bool exists;
};

// What Windows Terminal makes of the arguments it was started with: a new command at every ";"
// that no backslash precedes (inside quotes too; "\;" stands for ";"); in a command, "-d DIR"
// names the tab's starting directory, resolved against the directory Windows Terminal was
// started in when it is relative, and the rest is the tab's command line.
struct TerminalTab {
  std::string directory;
  std::vector<std::string> command;
};

std::vector<TerminalTab> windows_terminal_tabs(const test_kit::FakeCall& call) {
  std::vector<std::vector<std::string>> commands(1);
  for (const std::string& arg : call.args) {
    std::string piece;
    for (size_t i = 0; i < arg.size(); ++i) {
      if (arg[i] == ';' && (i == 0 || arg[i - 1] != '\\')) {
        if (!piece.empty()) commands.back().push_back(piece);
        piece.clear();
        commands.emplace_back();
      } else if (arg[i] == '\\' && i + 1 < arg.size() && arg[i + 1] == ';') {
        // the escape's backslash: the ";" after it is kept as text
      } else {
        piece += arg[i];
      }
    }
    if (!piece.empty()) commands.back().push_back(piece);
  }
  std::vector<TerminalTab> tabs;
  for (const auto& command : commands) {
    TerminalTab tab{call.working_directory, command};
    if (command.size() >= 2 && command[0] == "-d") {
      const fs::path directory = core::utf8_to_path(command[1]);
      const fs::path started_in = core::utf8_to_path(call.working_directory);
      tab.directory = core::path_to_utf8(directory.is_absolute() ? directory : started_in / directory);
      tab.command.erase(tab.command.begin(), tab.command.begin() + 2);
    }
    tabs.push_back(tab);
  }
  return tabs;
}

class ContextMenuWinTest : public testing::Test {
 protected:
  ContextMenuWinTest() {
    for (const char* name : {"powershell", "wt"}) tools_.install(name);
    for (const char* name : INTRUDERS) tools_.install(name);
  }

  std::vector<Folder> folders() {
    const char* const names[] = {
        "My Projects",     "x; calc",      "x;notepad", "a & b ^ c",
        "100% %PATH% !x!", "it's (1) [2]", "中文 目录", "a`$b $(calc)",
    };
    std::vector<Folder> result;
    for (const char* name : names) {
      const fs::path folder = root_ / core::utf8_to_path(name);
      fs::create_directories(folder);
      result.push_back({core::path_to_utf8(folder.lexically_normal().make_preferred()), true});
    }
    // Win32 drops a trailing dot; Explorer may still paste one.
    fs::create_directories(root_ / "trailing dot");
    result.push_back({(root_ / "trailing dot").utf8() + ".", true});
    result.push_back({"C:\\", true});
    result.push_back({"\\\\nowhere.invalid\\share x; calc", false});
    return result;
  }

  // Explorer's part: the placeholder replaced, the text started as a command line. The fakes
  // are found first because the search for a bare program name looks in the current
  // directory before the system folder (where Wine keeps a powershell.exe of its own).
  void run_as_explorer(const char* command, const char* placeholder, const std::string& folder) {
    std::string line = command;
    line.replace(line.find(placeholder), std::string(placeholder).size(), folder);
    std::wstring wide = core::utf8_to_wide(line);
    const fs::path previous = fs::current_path();
    fs::current_path(tools_.dir());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    fs::current_path(previous);
    ASSERT_TRUE(started) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }

  void forget_calls() {
    for (const char* name : {"powershell", "wt"}) fs::remove(tools_.dir() / (std::string(name) + ".calls"));
  }

  void expect_no_intruder() {
    for (const char* name : INTRUDERS) EXPECT_TRUE(tools_.calls(name).empty()) << name;
  }

  TempDir root_{"右键 menu"};
  FakeTools tools_{root_ / "tools"};
  ScopedEnv path_{"PATH", (root_ / "tools").utf8()};
  ScopedEnv system_{"ORVELLE_TEST_SYSTEM_DIRECTORY", (root_ / "tools").utf8()};
};

// Explorer starts PowerShell and nothing else; PowerShell's unsplit command line ends in
// "#::" and the folder, which its script reads as data.
TEST_F(ContextMenuWinTest, PowerShellFormGetsExactlyTheFolder) {
  for (const auto& [command, placeholder] : {std::pair{CMD_PS_DIR, "%V"}, std::pair{CMD_PS_BG, "%W"}}) {
    for (const Folder& folder : folders()) {
      SCOPED_TRACE(std::string(placeholder) + " " + folder.path);
      forget_calls();
      run_as_explorer(command, placeholder, folder.path);
      const auto calls = tools_.calls("powershell");
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].args.at(0), "-NoExit");
      const std::string& line = calls[0].command_line;
      EXPECT_EQ(line.substr(line.rfind("#::") + 3), folder.path);
      EXPECT_TRUE(tools_.calls("wt").empty());
      expect_no_intruder();
    }
  }
}

// Whatever the form starts first, in the end Windows Terminal opens one tab, in exactly the
// folder, running claude, and nothing else runs. The hidden PowerShell launcher is played by
// the test once its part of the chain is checked: what it reads as the folder must be exactly
// the folder, and it starts Windows Terminal with CreateProcess, that folder as the working
// directory and the fixed arguments. A folder that does not exist starts no terminal.
TEST_F(ContextMenuWinTest, WindowsTerminalFormOpensExactlyTheFolderAndRunsClaude) {
  const std::vector<std::string> claude = {"powershell", "-NoExit", "-Command", "claude"};
  for (const auto& [command, placeholder] : {std::pair{CMD_WT_DIR, "%V"}, std::pair{CMD_WT_BG, "%W"}}) {
    for (const Folder& folder : folders()) {
      SCOPED_TRACE(std::string(placeholder) + " " + folder.path);
      forget_calls();
      run_as_explorer(command, placeholder, folder.path);
      expect_no_intruder();
      if (const auto launcher = tools_.calls("powershell"); !launcher.empty()) {
        ASSERT_EQ(launcher.size(), 1u);
        ASSERT_TRUE(tools_.calls("wt").empty());
        const std::string& line = launcher[0].command_line;
        const std::string read = line.substr(line.rfind("#::") + 3);
        EXPECT_EQ(read, folder.path);

        platform::RunOptions options;
        options.time_limit = 30s;
        options.working_directory = core::utf8_to_path(read);
        options.command_line_tail = WT_TAB_ARGUMENTS;
        const platform::RunResult terminal =
            platform::run_and_wait({core::path_to_utf8(tools_.path_of("wt"))}, options);
        EXPECT_EQ(terminal.ok(), folder.exists) << terminal.error;
        expect_no_intruder();
      }

      const auto calls = tools_.calls("wt");
      EXPECT_EQ(calls.size(), folder.exists ? 1u : 0u);
      if (calls.size() != 1) continue;
      const std::vector<TerminalTab> tabs = windows_terminal_tabs(calls[0]);
      if (tabs.size() != 1) {
        ADD_FAILURE() << "Windows Terminal would run " << tabs.size() << " commands";
        continue;
      }
      std::error_code error;
      EXPECT_TRUE(fs::equivalent(core::utf8_to_path(tabs[0].directory), core::utf8_to_path(folder.path), error))
          << tabs[0].directory;
      EXPECT_EQ(tabs[0].command, claude);
    }
  }
}

}  // namespace
}  // namespace orvelle::app
