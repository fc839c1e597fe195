#include "app/update_script.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/updater.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "kit/temp_dir.h"
#include "platform/session.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;

TEST(UpdateScriptTest, TwelveLinesEachEndingInCrLf) {
  const std::string text = update_script_text("ClaudeCodeOrvelle.exe", "C:\\Users\\张三\\Temp\\Brackwin_new.exe",
                                              "D:\\Tools\\ClaudeCodeOrvelle.exe", 3);
  EXPECT_EQ(text,
            "@echo off\r\n"
            // Only the updating user's session: another user's copy of the program runs on.
            "taskkill /F /IM \"ClaudeCodeOrvelle.exe\" /FI \"SESSION eq 3\" >nul 2>&1\r\n"
            "timeout /t 2 /nobreak >nul\r\n"
            "copy /Y \"C:\\Users\\张三\\Temp\\Brackwin_new.exe\" \"D:\\Tools\\ClaudeCodeOrvelle.exe\"\r\n"
            "if errorlevel 1 (\r\n"
            "    echo Update failed.\r\n"
            "    pause\r\n"
            "    goto :eof\r\n"
            ")\r\n"
            "start \"\" \"D:\\Tools\\ClaudeCodeOrvelle.exe\"\r\n"
            "del \"C:\\Users\\张三\\Temp\\Brackwin_new.exe\"\r\n"
            "del \"%~f0\"\r\n");
}

TEST(UpdateScriptTest, PercentSignsInNamesStayLiteral) {
  const std::string text = update_script_text("a%b.exe", "C:\\100%\\new.exe", "C:\\%PATH%\\a%b.exe", 1);
  EXPECT_NE(text.find("taskkill /F /IM \"a%%b.exe\" "), std::string::npos);
  EXPECT_NE(text.find("copy /Y \"C:\\100%%\\new.exe\" \"C:\\%%PATH%%\\a%%b.exe\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("del \"%~f0\"\r\n"), std::string::npos);
}

// A code page that holds ASCII and the characters of `extra`, and short forms from a table.
struct FakeSystem {
  std::u32string extra;
  std::map<std::string, std::string> short_forms;  // UTF-8 long path -> short path

  UpdateScriptEncoding encoding() const {
    UpdateScriptEncoding e;
    e.code_page = 936;
    e.encode = [this](std::string_view text, unsigned code_page) -> std::optional<std::string> {
      EXPECT_EQ(code_page, 936u);
      for (char32_t c : core::utf8_to_utf32(text)) {
        if (c >= 0x80 && extra.find(c) == std::u32string::npos) return std::nullopt;
      }
      return "<" + std::string(text) + ">";
    };
    e.short_path = [this](const fs::path& p) -> std::optional<fs::path> {
      const auto found = short_forms.find(core::path_to_utf8(p));
      if (found == short_forms.end()) return std::nullopt;
      return core::utf8_to_path(found->second);
    };
    return e;
  }
};

TEST(UpdateScriptTest, CodePageFirstThenShortPathsElseRefused) {
  const fs::path new_exe = core::utf8_to_path("/Users/张三/Temp/Brackwin_new.exe");
  const fs::path running = core::utf8_to_path("/程序/更新器.exe");
  const std::string new_text = core::path_to_utf8(new_exe);
  const std::string running_text = core::path_to_utf8(running);
  // Paths come back in the platform's own form (backslashes on Windows).
  const std::string short_new = core::utf8_to_path("/Users/8E6F~1/Temp/BRACKW~1.EXE").utf8();
  const std::string short_running = core::utf8_to_path("/7A0B~1/66F4~1.EXE").utf8();
  const std::map<std::string, std::string> short_forms = {{new_text, short_new}, {running_text, short_running}};
  struct Case {
    const char* what;
    FakeSystem system;
    std::optional<UpdateScriptPaths> form;  // nothing: refused
    std::string name, new_path, running_path;
  };
  const std::vector<Case> cases = {
      {"the code page has every character", {U"张三程序更新器", short_forms}, UpdateScriptPaths::as_given,
       "更新器.exe", new_text, running_text},
      {"the folders are outside it, the name inside", {U"更新器", short_forms}, UpdateScriptPaths::short_form,
       "更新器.exe", short_new, short_running},
      {"the name is outside it too", {U"", short_forms}, UpdateScriptPaths::short_form, "66F4~1.EXE",
       short_new, short_running},
      {"no short forms", {U"更新器", {}}, std::nullopt, "", "", ""},
      {"short forms switched off give the long paths back",
       {U"", {{new_text, new_text}, {running_text, running_text}}}, std::nullopt, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.form) {
      EXPECT_THROW(encode_update_script(new_exe, running, c.system.encoding(), 2), UpdateError);
      continue;
    }
    const EncodedUpdateScript script = encode_update_script(new_exe, running, c.system.encoding(), 2);
    EXPECT_EQ(script.paths, *c.form);
    EXPECT_EQ(script.bytes, "<" + update_script_text(c.name, c.new_path, c.running_path, 2) + ">");
  }
}

TEST(ApplyUpdateTest, WritesTheScriptLaunchesItAndEnds) {
  test_kit::TempDir dir("apply");
  const fs::path new_exe = dir / UPDATE_EXE_NAME;
  const fs::path running = dir / "ClaudeCodeOrvelle.exe";
  test_kit::write_file(new_exe, "MZ new");
  test_kit::write_file(running, "MZ old");
  std::vector<std::string> events;
  ApplyUpdateOptions options;
  options.running_exe = running;
  options.directory = dir.path();
  options.launch = [&](const fs::path& script) {
    events.push_back("launch " + core::path_to_utf8(script));
    return true;
  };
  options.exit_process = [&] { events.push_back("exit"); };

  apply_update_with(new_exe, options);

  const fs::path script = dir / UPDATE_SCRIPT_NAME;
  EXPECT_EQ(events, (std::vector<std::string>{"launch " + core::path_to_utf8(script), "exit"}));
  // ASCII paths read the same in every code page.
  EXPECT_EQ(test_kit::read_file(script), update_script_text("ClaudeCodeOrvelle.exe", core::path_to_utf8(new_exe),
                                                            core::path_to_utf8(running),
                                                            platform::current_session_id().value()));
}

TEST(ApplyUpdateTest, FailuresLeaveTheProcessRunning) {
  test_kit::TempDir dir("apply");
  test_kit::write_file(dir / UPDATE_EXE_NAME, "MZ new");
  test_kit::write_file(dir / "app.exe", "MZ old");
  int launches = 0;
  bool exited = false;
  ApplyUpdateOptions options;
  options.running_exe = dir / "app.exe";
  options.directory = dir.path();
  options.launch = [&](const fs::path&) {
    ++launches;
    return false;  // the user declined the elevation prompt
  };
  options.exit_process = [&] { exited = true; };

  EXPECT_THROW(apply_update_with(dir / UPDATE_EXE_NAME, options), UpdateError);
  EXPECT_EQ(launches, 1);
  EXPECT_FALSE(exited);

  // A name the code page cannot hold, with no short form (the file does not exist): refused
  // before a script is written or anything is started.
  launches = 0;
  fs::remove(dir / UPDATE_SCRIPT_NAME);
  options.code_page = 437;
  EXPECT_THROW(apply_update_with(dir / core::utf8_to_path("不存在/新.exe"), options), UpdateError);
  EXPECT_EQ(launches, 0);
  EXPECT_FALSE(fs::exists(dir / UPDATE_SCRIPT_NAME));
  EXPECT_FALSE(exited);
}

}  // namespace
}  // namespace orvelle::app
