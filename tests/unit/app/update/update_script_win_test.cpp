// The replacement script run by the real cmd against stand-in executables in folders with
// non-ASCII names. cmd reads a script in its console's code page, the OEM one, which under
// Wine follows the prefix's locale (437 for an English one, 936 for a Chinese one). The tests
// take their folder names from what that code page holds, so each branch is exercised
// whatever the locale: a name the code page has, and a Chinese name written as 8.3 paths.
#include "app/update/update_script.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/download/sha256_stream.h"
#include "app/update/updater.h"
#include "core/path_text.h"
#include "kit/fake_tool_kit.h"
#include "kit/loopback_server.h"
#include "kit/temp_dir.h"
#include "kit/zip_builder.h"
#include "platform/code_page.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/session.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path system_cmd() {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  return fs::path(std::wstring(folder, n)) / "cmd.exe";
}

// Whether a run of the stand-in left its call record (fake_tool writes "<its name>.calls"
// beside itself; started through a short path, its name may come in capitals).
bool started(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::wstring name = entry.path().filename().wstring();
    if (name.size() > 6 && _wcsicmp(name.c_str() + name.size() - 6, L".calls") == 0) return true;
  }
  return false;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A temporary folder under a Chinese user name holding the new executable (a working
// program, fake_tool), and the installed program's folder holding the old one.
class UpdateScriptWinTest : public ::testing::Test {
 protected:
  void use_user_name(const std::string& name) {
    temp_ = root_ / core::utf8_to_path(name) / "AppData" / "Local" / "Temp";
    program_dir_ = root_ / core::utf8_to_path("Programs " + name);
    new_exe_ = temp_ / UPDATE_EXE_NAME;
    running_exe_ = program_dir_ / "ClaudeCodeOrvelle.exe";
  }

  void make_files() {
    fs::create_directories(temp_);
    fs::create_directories(program_dir_);
    fs::copy_file(test_kit::fake_tool_binary(), new_exe_);
    test_kit::write_file(running_exe_, "MZ the old version");
  }

  // Runs the script with cmd in a console of its own, without the elevation prompt, and waits.
  std::function<bool(const fs::path&)> run_directly() {
    return [this](const fs::path& script) {
      platform::RunOptions options;
      options.command_line_tail = "/c \"" + core::path_to_utf8(script) + "\"";
      options.time_limit = 60s;  // only a script that waits for a key would reach it
      result_ = platform::run_and_wait({core::path_to_utf8(system_cmd())}, options);
      return result_.ok();
    };
  }

  // The old program is the one that runs (and says so in a file), so that starting it again can
  // be seen; the new one is not a program at all, so a replacement cannot pass for a restart.
  void make_files_with_a_running_old_program() {
    fs::create_directories(temp_);
    fs::create_directories(program_dir_);
    test_kit::write_file(new_exe_, "MZ the new version");
    fs::copy_file(test_kit::fake_tool_binary(), running_exe_);
  }

  // The update of this fixture's program from its temporary folder, noting the exit it asks for.
  ApplyUpdateOptions options_here() {
    ApplyUpdateOptions options;
    options.running_exe = running_exe_;
    options.directory = temp_;
    options.exit_process = [this] { exited_ = true; };
    return options;
  }

  // Writes the script, runs it with cmd directly and waits for it.
  void update_directly() {
    ApplyUpdateOptions options = options_here();
    options.launch = run_directly();
    apply_update_with(staged(), options);
  }

  // The new executable as the download leaves it: with the digest of its bytes.
  StagedUpdate staged() const {
    Sha256Stream digest;
    digest.update(test_kit::read_file(new_exe_));
    return StagedUpdate{new_exe_, digest.hex_digest()};
  }

  fs::path staged_exe() const { return core::utf8_to_path(core::path_to_utf8(running_exe_) + UPDATE_STAGED_SUFFIX); }

  void expect_replaced_and_restarted() {
    EXPECT_TRUE(test_kit::read_file(running_exe_) == test_kit::read_file(test_kit::fake_tool_binary()))
        << "the old executable was not replaced\n"
        << result_.stdout_text << result_.stderr_text;
    EXPECT_TRUE(eventually([&] { return started(program_dir_); })) << "the new version was not started";
    EXPECT_TRUE(eventually([&] { return !fs::exists(new_exe_) && !fs::exists(temp_ / UPDATE_SCRIPT_NAME); }))
        << "the script did not clean up";
  }

  test_kit::TempDir root_{"update"};
  fs::path temp_, program_dir_, new_exe_, running_exe_;
  platform::RunResult result_;
  bool exited_ = false;
};

TEST_F(UpdateScriptWinTest, ScriptInTheConsoleCodePageReplacesAndRestarts) {
  const unsigned code_page = platform::console_code_page();
  // A user name in that code page but outside ASCII: Chinese for 936, a German one for the
  // Western code pages (where a script written in the ANSI code page instead would be misread).
  std::string name;
  for (const char* candidate : {"张伟", "Jürgen Müller"}) {
    if (platform::encode_in_code_page(candidate, code_page)) {
      name = candidate;
      break;
    }
  }
  ASSERT_FALSE(name.empty()) << "no test name fits code page " << code_page;
  use_user_name(name);
  make_files();
  const EncodedUpdateScript script =
      encode_update_script(new_exe_, running_exe_, temp_ / UPDATE_LOG_NAME, platform_script_encoding(code_page),
                           platform::current_session_id().value());
  ASSERT_EQ(script.paths, UpdateScriptPaths::as_given);

  update_directly();

  EXPECT_TRUE(exited_);
  expect_replaced_and_restarted();
}

TEST_F(UpdateScriptWinTest, ShortPathScriptWorksWhereTheCodePageLacksTheNames) {
  constexpr unsigned US_OEM = 437;
  use_user_name("张伟");
  make_files();
  const EncodedUpdateScript script =
      encode_update_script(new_exe_, running_exe_, temp_ / UPDATE_LOG_NAME, platform_script_encoding(US_OEM),
                           platform::current_session_id().value());
  ASSERT_EQ(script.paths, UpdateScriptPaths::short_form);
  for (unsigned char c : script.bytes) ASSERT_LT(c, 0x80) << script.bytes;
  ApplyUpdateOptions options = options_here();
  options.code_page = US_OEM;
  options.launch = run_directly();

  apply_update_with(staged(), options);

  EXPECT_TRUE(exited_);
  expect_replaced_and_restarted();
}

TEST_F(UpdateScriptWinTest, DefaultLaunchRunsTheScriptElevatedAndHidden) {
  use_user_name("张伟");
  make_files();
  ApplyUpdateOptions options = options_here();

  apply_update_with(staged(), options);

  EXPECT_TRUE(exited_);
  ASSERT_TRUE(eventually([&] { return started(program_dir_); })) << "the script did not run";
  expect_replaced_and_restarted();
}

// Not whatever "cmd.exe" a search would find first (the current directory, the program's folder),
// and without the AutoRun commands the registry may add to every cmd that starts.
TEST_F(UpdateScriptWinTest, TheScriptIsStartedByTheSystemsOwnCmdWithoutAutoRun) {
  use_user_name("张伟");
  make_files();
  test_kit::TempDir system("system32");
  test_kit::FakeTools tools(system.path());
  tools.install("cmd");
  test_kit::ScopedEnv system_directory("ORVELLE_TEST_SYSTEM_DIRECTORY", system.path().utf8());
  ApplyUpdateOptions options = options_here();

  apply_update_with(staged(), options);

  EXPECT_TRUE(exited_);
  ASSERT_TRUE(eventually([&] { return !tools.calls("cmd").empty(); })) << "the system's cmd was not started";
  EXPECT_EQ(tools.calls("cmd").at(0).args,
            (std::vector<std::string>{"/d", "/c", core::path_to_utf8(temp_ / UPDATE_SCRIPT_NAME)}));
}

// The whole way, from the served archive to the script run by the real cmd: the program ends up
// as the bytes that were verified, or stays as it was when the staged file was swapped for
// another program after the download.
TEST_F(UpdateScriptWinTest, OnlyTheVerifiedBytesEverReplaceTheProgram) {
  const std::string release = test_kit::read_file(test_kit::fake_tool_binary());
  const std::string archive = test_kit::zip_bytes({{"ClaudeCodeOrvelle.exe", release}});
  Sha256Stream archive_digest;
  archive_digest.update(archive);
  const std::string archive_sha256 = archive_digest.hex_digest();
  test_kit::LoopbackServer server;
  server.on("/release.zip", test_kit::Reply::text(200, "OK", archive));
  const struct {
    const char* what;
    bool swapped;
  } cases[] = {{"left as downloaded", false}, {"swapped for another program", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use_user_name(std::string("张伟") + (c.swapped ? "2" : "1"));
    fs::create_directories(program_dir_);
    test_kit::write_file(running_exe_, "MZ the old version");
    const StagedUpdate update = download_update(server.url("/release.zip"), archive_sha256, nullptr, {30s, 30s, temp_});
    // Compared whole rather than printed: the bytes are a program.
    ASSERT_TRUE(test_kit::read_file(update.exe) == release);
    if (c.swapped) test_kit::write_file(update.exe, release + "and a payload");
    bool ran = false;
    ApplyUpdateOptions options = options_here();
    options.launch = [&, run = run_directly()](const fs::path& script) {
      ran = true;
      return run(script);
    };
    exited_ = false;

    if (c.swapped) {
      EXPECT_THROW(apply_update_with(update, options), UpdateError);
      EXPECT_FALSE(ran) << "the script ran";
      EXPECT_FALSE(exited_);
      EXPECT_TRUE(test_kit::read_file(running_exe_) == "MZ the old version") << "the program was replaced";
      EXPECT_FALSE(fs::exists(temp_ / UPDATE_SCRIPT_NAME));
    } else {
      apply_update_with(update, options);
      EXPECT_TRUE(exited_);
      EXPECT_TRUE(test_kit::read_file(running_exe_) == release) << "the program is not the verified release\n"
                                                                << result_.stdout_text << result_.stderr_text;
      EXPECT_TRUE(eventually([&] { return started(program_dir_); })) << "the new version was not started";
    }
  }
}

// The old program is held open without write sharing, as a copy still running or an antivirus
// scan would hold it: the script gives up after its tries without waiting for anyone, leaves the
// old program as it was, starts it again and says why in the log.
TEST_F(UpdateScriptWinTest, FailedReplacementKeepsAndRestartsTheOldProgramAndLogsWhy) {
  use_user_name("张伟");
  make_files_with_a_running_old_program();
  const std::string old_bytes = test_kit::read_file(running_exe_);
  HANDLE held = CreateFileW(running_exe_.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  update_directly();
  CloseHandle(held);

  EXPECT_TRUE(exited_);
  EXPECT_EQ(result_.outcome, platform::RunOutcome::ok) << result_.error;
  EXPECT_EQ(test_kit::read_file(running_exe_), old_bytes) << "the old executable was changed";
  EXPECT_TRUE(eventually([&] { return started(program_dir_); })) << "the old version was not started again";
  const std::string log = test_kit::read_file(temp_ / UPDATE_LOG_NAME);
  EXPECT_NE(log.find(std::string("] ") + UPDATE_FAILED_LOG_LINE), std::string::npos) << log;
  EXPECT_TRUE(log.starts_with("[")) << log;
  EXPECT_TRUE(fs::exists(new_exe_));
  EXPECT_TRUE(eventually([&] { return !fs::exists(temp_ / UPDATE_SCRIPT_NAME); })) << "the script stayed";
  EXPECT_FALSE(fs::exists(staged_exe())) << "the staged copy stayed beside the program";
}

// What an interrupted or failing replacement meets, in turn: the program afterwards is the old
// bytes or the new bytes exactly, and only what the fault itself put there is left beside it.
TEST_F(UpdateScriptWinTest, TheProgramIsReplacedWholeOrNotAtAllWhateverTheStagingMeets) {
  enum class Staging { clear, cut_short_earlier, held_open };
  const struct {
    const char* name;
    Staging staging;
    bool replaced;
  } cases[] = {
      {"nothing in the way", Staging::clear, true},
      {"a staged copy an earlier update left half written", Staging::cut_short_earlier, true},
      {"the staged copy cannot be written (a leftover held open by another program)", Staging::held_open, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use_user_name(std::string("张伟") + std::to_string(static_cast<int>(c.staging)));
    if (c.replaced) {
      make_files();
    } else {
      make_files_with_a_running_old_program();
    }
    const std::string old_bytes = test_kit::read_file(running_exe_);
    if (c.staging == Staging::cut_short_earlier) test_kit::write_file(staged_exe(), "MZ half a prog");
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.staging == Staging::held_open) {
      test_kit::write_file(staged_exe(), "MZ a leftover");
      held = CreateFileW(staged_exe().wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }

    update_directly();
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

    if (c.replaced) {
      expect_replaced_and_restarted();
      EXPECT_FALSE(fs::exists(staged_exe()));
    } else {
      EXPECT_EQ(test_kit::read_file(running_exe_), old_bytes) << "the old executable was changed";
      EXPECT_TRUE(eventually([&] { return started(program_dir_); })) << "the old version was not started again";
      EXPECT_EQ(test_kit::read_file(staged_exe()), "MZ a leftover") << "only what was in the way is left";
      const std::string log = test_kit::read_file(temp_ / UPDATE_LOG_NAME);
      EXPECT_NE(log.find(UPDATE_FAILED_LOG_LINE), std::string::npos) << log;
    }
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(program_dir_)) {
      const std::string name = core::path_to_utf8(entry.path().filename());
      if (!name.ends_with(".calls")) beside.push_back(name);
    }
    std::sort(beside.begin(), beside.end());
    std::vector<std::string> expected{"ClaudeCodeOrvelle.exe"};
    if (c.staging == Staging::held_open)
      expected.push_back(std::string("ClaudeCodeOrvelle.exe") + UPDATE_STAGED_SUFFIX);
    EXPECT_EQ(beside, expected);
  }
}

TEST(CodePageWinTest, OnlyExactEquivalentsCount) {
  EXPECT_EQ(platform::encode_in_code_page("张伟\\Temp", 936), std::optional<std::string>("\xD5\xC5\xCE\xB0\\Temp"));
  EXPECT_EQ(platform::encode_in_code_page("张伟", 437), std::nullopt);
  // Best fit would turn these into look-alikes (a, A) that name other files.
  EXPECT_EQ(platform::encode_in_code_page("\xC4\x81", 437), std::nullopt);       // U+0101
  EXPECT_EQ(platform::encode_in_code_page("\xEF\xBC\xA1", 1252), std::nullopt);  // U+FF21
  EXPECT_EQ(platform::encode_in_code_page("\xC3\xA4", 437), std::optional<std::string>("\x84"));
  EXPECT_EQ(platform::encode_in_code_page("张伟", platform::UTF8_CODE_PAGE), std::optional<std::string>("张伟"));
}

}  // namespace
}  // namespace orvelle::app
