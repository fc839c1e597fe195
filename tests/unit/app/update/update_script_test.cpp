#include "app/update/update_script.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/download/sha256_stream.h"
#include "app/installer_log.h"
#include "app/update/updater.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "kit/temp_dir.h"
#include "platform/session.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;

// `exe` as download_update leaves it: with the digest of the bytes it holds now.
StagedUpdate staged(const fs::path& exe) {
  Sha256Stream digest;
  digest.update(test_kit::read_file(exe));
  return StagedUpdate{exe, digest.hex_digest()};
}

// Nobody sees the script's window, so it never waits for a key: a copy that keeps failing leaves
// the old program as it was, starts it again and says why in the log.
TEST(UpdateScriptTest, LinesEachEndingInCrLf) {
  const std::string text = update_script_text("ClaudeCodeOrvelle.exe", "C:\\Users\\张三\\Temp\\Brackwin_new.exe",
                                              "D:\\Tools\\ClaudeCodeOrvelle.exe", "D:\\Tools\\20261216-021808.log", 3);
  EXPECT_EQ(text,
            "@echo off\r\n"
            // Only the updating user's session: another user's copy of the program runs on.
            "taskkill /F /IM \"ClaudeCodeOrvelle.exe\" /FI \"SESSION eq 3\" >nul 2>&1\r\n"
            "set /a tries=0\r\n"
            ":retry\r\n"
            "timeout /t 2 /nobreak >nul\r\n"
            // Staged beside the program and renamed over it: the program is never half copied.
            "copy /Y \"C:\\Users\\张三\\Temp\\Brackwin_new.exe\" \"D:\\Tools\\ClaudeCodeOrvelle.exe.new\"\r\n"
            "if errorlevel 1 goto again\r\n"
            "move /Y \"D:\\Tools\\ClaudeCodeOrvelle.exe.new\" \"D:\\Tools\\ClaudeCodeOrvelle.exe\"\r\n"
            "if not errorlevel 1 goto replaced\r\n"
            ":again\r\n"
            "set /a tries+=1\r\n"
            "if %tries% lss 3 goto retry\r\n"
            "del \"D:\\Tools\\ClaudeCodeOrvelle.exe.new\" >nul 2>&1\r\n"
            ">>\"D:\\Tools\\20261216-021808.log\" echo [%time:~0,8%] ERROR Update failed: the new version could not "
            "replace the program (still running or access denied); the previous version was kept and started "
            "again.\r\n"
            "start \"\" \"D:\\Tools\\ClaudeCodeOrvelle.exe\"\r\n"
            "goto end\r\n"
            ":replaced\r\n"
            "start \"\" \"D:\\Tools\\ClaudeCodeOrvelle.exe\"\r\n"
            "del \"C:\\Users\\张三\\Temp\\Brackwin_new.exe\"\r\n"
            ":end\r\n"
            "del \"%~f0\"\r\n");
  EXPECT_EQ(text.find("pause"), std::string::npos);
}

TEST(UpdateScriptTest, PercentSignsInNamesStayLiteral) {
  const std::string text =
      update_script_text("a%b.exe", "C:\\100%\\new.exe", "C:\\%PATH%\\a%b.exe", "C:\\100%\\a.log", 1);
  EXPECT_NE(text.find("taskkill /F /IM \"a%%b.exe\" "), std::string::npos);
  EXPECT_NE(text.find("copy /Y \"C:\\100%%\\new.exe\" \"C:\\%%PATH%%\\a%%b.exe.new\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("del \"%~f0\"\r\n"), std::string::npos);
  EXPECT_NE(text.find(">>\"C:\\100%%\\a.log\" echo [%time:~0,8%] "), std::string::npos);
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
  const fs::path log = core::utf8_to_path("/程序/20261216-021808.log");
  const std::string new_text = core::path_to_utf8(new_exe);
  const std::string running_text = core::path_to_utf8(running);
  const std::string log_text = core::path_to_utf8(log);
  // Paths come back in the platform's own form (backslashes on Windows).
  const std::string short_new = core::utf8_to_path("/Users/8E6F~1/Temp/BRACKW~1.EXE").utf8();
  const std::string short_running = core::utf8_to_path("/7A0B~1/66F4~1.EXE").utf8();
  const std::string short_log = core::utf8_to_path("/7A0B~1/20261216-021808.log").utf8();
  // The log's folder has a short form; the log itself need not exist yet.
  std::map<std::string, std::string> short_forms = {{new_text, short_new}, {running_text, short_running}};
  std::map<std::string, std::string> with_log_folder = short_forms;
  with_log_folder[core::path_to_utf8(log.parent_path())] = core::utf8_to_path("/7A0B~1").utf8();
  const std::string log_beside_new = core::utf8_to_path("/Users/8E6F~1/Temp/cc_update.log").utf8();
  struct Case {
    const char* what;
    FakeSystem system;
    std::optional<UpdateScriptPaths> form;  // nothing: refused
    std::string name, new_path, running_path, log_path;
  };
  const std::vector<Case> cases = {
      {"the code page has every character",
       {U"张三程序更新器", with_log_folder},
       UpdateScriptPaths::as_given,
       "更新器.exe",
       new_text,
       running_text,
       log_text},
      {"the folders are outside it, the name inside",
       {U"更新器", with_log_folder},
       UpdateScriptPaths::short_form,
       "更新器.exe",
       short_new,
       short_running,
       short_log},
      {"the name is outside it too",
       {U"", with_log_folder},
       UpdateScriptPaths::short_form,
       "66F4~1.EXE",
       short_new,
       short_running,
       short_log},
      {"the log's folder has no short form: the log goes beside the new executable",
       {U"", short_forms},
       UpdateScriptPaths::short_form,
       "66F4~1.EXE",
       short_new,
       short_running,
       log_beside_new},
      {"no short forms", {U"更新器", {}}, std::nullopt, "", "", "", ""},
      {"short forms switched off give the long paths back",
       {U"", {{new_text, new_text}, {running_text, running_text}}},
       std::nullopt,
       "",
       "",
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.form) {
      EXPECT_THROW(encode_update_script(new_exe, running, log, c.system.encoding(), 2), UpdateError);
      continue;
    }
    const EncodedUpdateScript script = encode_update_script(new_exe, running, log, c.system.encoding(), 2);
    EXPECT_EQ(script.paths, *c.form);
    EXPECT_EQ(script.bytes, "<" + update_script_text(c.name, c.new_path, c.running_path, c.log_path, 2) + ">");
    // The staged copy is named after the program in either form, so that the next update
    // overwrites the one an interrupted update left.
    const std::string folder = c.running_path.substr(0, c.running_path.find_last_of("\\/") + 1);
    EXPECT_NE(script.bytes.find("\"" + folder + c.name + ".new\""), std::string::npos) << script.bytes;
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

  apply_update_with(staged(new_exe), options);

  const fs::path script = dir / UPDATE_SCRIPT_NAME;
  EXPECT_EQ(events, (std::vector<std::string>{"launch " + core::path_to_utf8(script), "exit"}));
  // ASCII paths read the same in every code page. Without a log file of the program's own, a
  // failed replacement is recorded beside the script.
  ASSERT_FALSE(installer_log().writes_file());
  EXPECT_EQ(test_kit::read_file(script),
            update_script_text("ClaudeCodeOrvelle.exe", core::path_to_utf8(new_exe), core::path_to_utf8(running),
                               core::path_to_utf8(dir / UPDATE_LOG_NAME), platform::current_session_id().value()));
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

  EXPECT_THROW(apply_update_with(staged(dir / UPDATE_EXE_NAME), options), UpdateError);
  EXPECT_EQ(launches, 1);
  EXPECT_FALSE(exited);

  // A name the code page cannot hold, with no short form (the file does not exist): refused
  // before a script is written or anything is started.
  launches = 0;
  fs::remove(dir / UPDATE_SCRIPT_NAME);
  options.code_page = 437;
  EXPECT_THROW(apply_update_with(StagedUpdate{dir / core::utf8_to_path("不存在/新.exe"), ""}, options), UpdateError);
  EXPECT_EQ(launches, 0);
  EXPECT_FALSE(fs::exists(dir / UPDATE_SCRIPT_NAME));
  EXPECT_FALSE(exited);
}

}  // namespace
}  // namespace orvelle::app
