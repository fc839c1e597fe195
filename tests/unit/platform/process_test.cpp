#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/path_text.h"
#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_kit::FakeBehaviour;
using test_kit::FakeTools;
using test_kit::TempDir;

class ProcessTest : public testing::Test {
 protected:
  TempDir dir_{"proc"};
  FakeTools tools_{dir_ / "bin"};
};

TEST_F(ProcessTest, NotFoundIsToldApartFromStartFailure) {
  // A file that exists but is no program it can run.
  const fs::path broken = dir_ / test_kit::executable_file_name("broken");
  test_kit::write_file(broken, "this is not a program\n");
  fs::permissions(broken, fs::perms::owner_all);

  const std::vector<std::pair<std::vector<std::string>, RunOutcome>> cases = {
      {{"orvelle-no-such-tool", "--version"}, RunOutcome::not_found},
      {{(dir_ / "missing" / "tool").utf8()}, RunOutcome::not_found},
      {{core::path_to_utf8(broken)}, RunOutcome::start_failed},
  };
  for (const auto& [args, outcome] : cases) {
    const RunResult r = run_and_wait(args);
    EXPECT_EQ(r.outcome, outcome) << args[0];
    EXPECT_FALSE(r.error.empty()) << args[0];
  }
}

TEST_F(ProcessTest, ReportsExitCodeAndKeepsOutputAndErrorApart) {
  const std::vector<std::pair<FakeBehaviour, int>> cases = {
      {{.stdout_text = "v20.11.0\n", .stderr_text = "warning: old npm\n", .exit_code = 0}, 0},
      {{.stdout_text = "partial", .stderr_text = "fatal: bad\r\n", .exit_code = 42}, 42},
  };
  for (const auto& [behaviour, code] : cases) {
    const auto tool = tools_.install("node", behaviour);
    const RunResult r = run_and_wait({core::path_to_utf8(tool), "--version"});
    ASSERT_EQ(r.outcome, RunOutcome::ok) << r.error;
    EXPECT_EQ(r.exit_code, code);
    EXPECT_EQ(r.stdout_text, behaviour.stdout_text);
    EXPECT_EQ(r.stderr_text, behaviour.stderr_text);
  }
}

TEST_F(ProcessTest, ArgumentsAndWorkingDirectoryArriveIntact) {
  TempDir work("\xE5\xB7\xA5\xE4\xBD\x9C \xE7\x9B\xAE\xE5\xBD\x95");  // a Chinese name with a blank
  const auto tool = tools_.install("git");
  const std::vector<std::string> args = {"plain",
                                         "two words",
                                         "say \"hi\"",
                                         "C:\\dir with space\\",
                                         "trailing\\",
                                         "",
                                         "\xE4\xB8\xAD\xE6\x96\x87 \xE5\x8F\x82\xE6\x95\xB0",
                                         "a&b|c",
                                         "%PATH%"};
  std::vector<std::string> command = {core::path_to_utf8(tool)};
  command.insert(command.end(), args.begin(), args.end());
  RunOptions options;
  options.working_directory = work.path();
  ASSERT_TRUE(run_and_wait(command, options).ok());

  const auto calls = tools_.calls("git");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, args);
  EXPECT_TRUE(fs::equivalent(core::utf8_to_path(calls[0].working_directory), work.path()))
      << calls[0].working_directory;
}

TEST_F(ProcessTest, OnlyAnAbsolutePathIsRunNeverASearch) {
  // Not on PATH, not in the current directory, not beside our own executable (where fake_tool
  // is built), not relative to the current directory: each of those folders may hold whatever
  // someone who can write there put there.
  const core::FilePath tool = tools_.install("orvelle-planted");
  test_kit::ScopedPathPrefix on_path(tools_.dir());
  const auto old_cwd = fs::current_path();
  fs::current_path(tools_.dir());
  const RunResult bare = run_and_wait({"orvelle-planted"});
  const RunResult relative = run_and_wait({(core::FilePath(".") / tool.filename()).utf8()});
  fs::current_path(old_cwd);
  EXPECT_EQ(bare.outcome, RunOutcome::not_found);
  EXPECT_EQ(relative.outcome, RunOutcome::not_found);
  EXPECT_EQ(run_and_wait({"fake_tool"}).outcome, RunOutcome::not_found);
  EXPECT_TRUE(tools_.calls("orvelle-planted").empty());

  EXPECT_TRUE(run_and_wait({tool.utf8()}).ok());
}

TEST_F(ProcessTest, TimeLimitKillsTheChildAndWhatItStarted) {
  const auto tool = tools_.install("msiexec", {.stdout_text = "started\n", .sleep_ms = 30000, .grandchild_ms = 1500});
  RunOptions options;
  options.time_limit = 700ms;
  const auto start = Clock::now();
  const RunResult r = run_and_wait({core::path_to_utf8(tool), "/qn"}, options);
  EXPECT_EQ(r.outcome, RunOutcome::timed_out);
  EXPECT_EQ(r.stdout_text, "started\n");
  EXPECT_LT(Clock::now() - start, 10s);
  // The grandchild would have marked its end after 1.5 s had it survived.
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(tools_.grandchild_finished("msiexec"));
}

TEST_F(ProcessTest, ChildThatLeavesAHelperHoldingItsOutputStillReturns) {
  const auto tool = tools_.install("npm", {.stdout_text = "10.2.4\n", .exit_code = 3, .grandchild_ms = 3000});
  const auto start = Clock::now();
  const RunResult r = run_and_wait({core::path_to_utf8(tool), "--version"});
  EXPECT_LT(Clock::now() - start, 2500ms);
  ASSERT_EQ(r.outcome, RunOutcome::ok) << r.error;
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.stdout_text, "10.2.4\n");
  // Left alone, the helper runs to its end (and frees the folder for removal).
  const auto deadline = Clock::now() + 10s;
  while (!tools_.grandchild_finished("npm") && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(tools_.grandchild_finished("npm"));
}

TEST_F(ProcessTest, FullPipeOfErrorOutputDoesNotStallTheChild) {
  // Far more than a pipe holds, on the stream written first.
  const std::string big(300000, 'e');
  const auto tool = tools_.install("powershell", {.stderr_text = big, .repeat_stdout = "o", .repeat_count = 3});
  RunOptions options;
  options.time_limit = 30s;
  const RunResult r = run_and_wait({core::path_to_utf8(tool)}, options);
  ASSERT_EQ(r.outcome, RunOutcome::ok) << r.error;
  EXPECT_EQ(r.stderr_text.size(), big.size());
  EXPECT_EQ(r.stdout_text, "ooo");
}

TEST_F(ProcessTest, StartDetachedReturnsAtOnce) {
  const auto tool = tools_.install("explorer", {.sleep_ms = 1000});
  const auto start = Clock::now();
  start_detached({core::path_to_utf8(tool), dir_.path().utf8()});
  EXPECT_LT(Clock::now() - start, 900ms);
  EXPECT_THROW(start_detached({"orvelle-no-such-tool"}), ProcessStartError);
  const auto deadline = Clock::now() + 10s;
  while (tools_.calls("explorer").empty() && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(tools_.calls("explorer").size(), 1u);
  std::this_thread::sleep_for(1500ms);  // lets it end before its folder goes
}

}  // namespace
}  // namespace orvelle::platform
