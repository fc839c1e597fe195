#include "app/startup/startup.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "app/startup/test_mode.h"
#include "core/path_text.h"
#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {
namespace fs = std::filesystem;
using test_kit::read_file;
using test_kit::TempDir;
using test_kit::write_file;

// Runs the start-up sequence against a folder of the test's own, recording what it called.
struct StartupRun {
  explicit StartupRun(const std::string& hint = "startup") : dir(hint) {}

  int run() {
    StartupServices services;
    services.config_dir = [this] { return dir.path(); };
    services.is_admin = [this] { return admin; };
    services.elevate = [this] { calls += "elevate;"; };
    services.set_dpi_awareness = [this] { calls += "dpi;"; };
    services.run_window = [this] {
      calls += "window;";
      if (window_throws) throw std::runtime_error("page build failed");
    };
    services.write_stderr = [this](std::string_view text) { stderr_text += text; };
    const int status = app::main(services);
    installer_log().discard();  // closes the file so the folder can be removed
    return status;
  }

  std::vector<fs::path> log_files() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().extension() == ".log") files.push_back(entry.path());
    }
    return files;
  }

  std::string only_log() const {
    const auto files = log_files();
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : read_file(files.front());
  }

  TempDir dir;
  bool admin = true;
  bool window_throws = false;
  std::string calls;
  std::string stderr_text;
};

class StartupTest : public testing::Test {
 protected:
  void SetUp() override { TEST_MODE = false; }
  void TearDown() override { TEST_MODE = false; }
};

TEST_F(StartupTest, LoggingAndTestModeWriteTheirRecordsWithCrLf) {
  StartupRun run("\xE5\xBC\xA0\xE4\xB8\x89");  // a Chinese folder name, as user names often are
  write_file(run.dir / "config.ini", " Logging = 1 \nmode=test\n");
  EXPECT_EQ(run.run(), 0);

  const auto files = run.log_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files.front().filename().string(), std::regex(R"(\d{8}-\d{6}\.log)")));
  const std::string log = read_file(files.front());
  const std::regex expected(R"(\[\d\d:\d\d:\d\d\] INFO Log started: (.*)\r\n)"
                            R"(\[\d\d:\d\d:\d\d\] INFO Test mode enabled via config\.ini\r\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m, expected)) << log;
  EXPECT_EQ(core::utf8_to_path(m[1].str()), core::FilePath(files.front()));
  EXPECT_TRUE(TEST_MODE);
  EXPECT_EQ(run.calls, "dpi;window;");
}

TEST_F(StartupTest, SettingsThatDoNotSwitchAnythingOn) {
  const std::vector<std::string> contents = {
      "",                                  // empty file
      "logging=1 # on\n",                  // the whole text after "=" is the value
      "  #logging=1\n",                    // a comment after trimming
      "logging=true\nmode=Test\n",         // values compared exactly
      "\xEF\xBB\xBFlogging=1\n",           // the byte-order mark belongs to the first key
      "logging=1\nmode=test\nbad=\xFF\n",  // invalid UTF-8 anywhere: nothing is taken
  };
  for (const auto& content : contents) {
    StartupRun run;
    write_file(run.dir / "config.ini", content);
    run.run();
    EXPECT_TRUE(run.log_files().empty()) << content;
    EXPECT_FALSE(TEST_MODE) << content;
  }
}

TEST_F(StartupTest, DirectoryInPlaceOfConfigIniGivesDefaults) {
  StartupRun run;
  fs::create_directory(run.dir / "config.ini");
  EXPECT_EQ(run.run(), 0);
  EXPECT_TRUE(run.log_files().empty());
  EXPECT_EQ(run.calls, "dpi;window;");
}

TEST_F(StartupTest, LaterLineWinsAndLogAppends) {
  StartupRun run;
  write_file(run.dir / "config.ini", "logging=0\nLOGGING=1\n");
  run.run();
  const std::string first = run.only_log();
  EXPECT_NE(first.find("INFO Log started: "), std::string::npos);
  // A second start within the same second appends to the same file; otherwise a new file.
  run.run();
  size_t total = 0;
  for (const auto& f : run.log_files()) total += read_file(f).size();
  EXPECT_EQ(total, 2 * first.size());
}

TEST_F(StartupTest, NotElevatedRelaunchesAndStops) {
  StartupRun run;
  run.admin = false;
  write_file(run.dir / "config.ini", "logging=1\nmode=test\n");
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(run.calls, "elevate;");
  EXPECT_NE(run.only_log().find("Test mode enabled via config.ini"), std::string::npos);
}

TEST_F(StartupTest, FailureOutOfTheWindowIsLoggedCriticalAndEndsWithZero) {
  StartupRun run;
  run.window_throws = true;
  write_file(run.dir / "config.ini", "logging=1\n");
  EXPECT_EQ(run.run(), 0);
  const std::string log = run.only_log();
  EXPECT_NE(log.find("] CRITICAL Unhandled exception:\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("page build failed\r\n"), std::string::npos) << log;
  EXPECT_NE(run.stderr_text.find("page build failed"), std::string::npos);
}

TEST_F(StartupTest, LogFolderThatCannotBeWrittenRunsOnWithoutLog) {
  StartupRun run;
  write_file(run.dir / "config.ini", "logging=1\n");
  // A folder where the log file should be: opening it for appending fails.
  const auto stamp = log_file_name(platform::local_time_now());
  fs::create_directory(run.dir / stamp);
  EXPECT_EQ(run.run(), 0);
  EXPECT_NE(run.calls.find("window;"), std::string::npos);
}

TEST(ElevationParametersTest, EveryArgumentQuotedAndIntact) {
  EXPECT_EQ(elevation_parameters({}), "");
  EXPECT_EQ(elevation_parameters({"a", "b", "with blank"}), "\"a\" \"b\" \"with blank\"");
  // A trailing backslash would otherwise escape the closing quote.
  EXPECT_EQ(elevation_parameters({"C:\\dir\\"}), "\"C:\\dir\\\\\"");
}

TEST(LogRecordTest, LayoutAndLineEnds) {
  const platform::LocalTime t{2026, 12, 5, 9, 7, 3};
  EXPECT_EQ(format_log_record(t, LogLevel::Warning, "one\ntwo\r\nthree\rfour"),
            "[09:07:03] WARNING one\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_EQ(format_log_record(t, LogLevel::Debug, ""), "[09:07:03] DEBUG \r\n");
  EXPECT_EQ(log_file_name(t), "20261205-090703.log");
}

}  // namespace
}  // namespace orvelle::app
