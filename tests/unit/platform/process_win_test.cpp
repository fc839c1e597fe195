#include "platform/process.h"

#include <gtest/gtest.h>

#include "core/path_text.h"
#include "core/utf.h"
#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"
#include "platform/child_launch.h"
#include "platform/environment_block.h"

namespace orvelle::platform {
namespace {

using test_kit::FakeTools;
using test_kit::TempDir;

// npm.cmd and the claude wrappers are scripts that hand their arguments on with %*.
TEST(ProcessWinTest, CommandScriptGivenByFullPathRunsWithItsArguments) {
  TempDir dir("\xE8\x84\x9A\xE6\x9C\xAC");
  FakeTools tools(dir / "node js");
  const auto node = tools.install("node", {.exit_code = 4});
  const auto script = tools.dir() / "npm & co.cmd";
  // Like npm.cmd, it finds its program beside itself (cmd reads scripts in the OEM code
  // page, so a UTF-8 path written into it would not survive).
  ASSERT_EQ(node.filename(), "node.exe");
  test_kit::write_file(script, "@echo off\r\n\"%~dp0node.exe\" %*\r\nexit /b %ERRORLEVEL%\r\n");

  const std::vector<std::string> args = {
      "install", "-g", "@anthropic-ai/claude-code", "two words", "C:\\dir with space\\", "a&b", ""};
  std::vector<std::string> command = {core::path_to_utf8(script)};
  command.insert(command.end(), args.begin(), args.end());
  const RunResult r = run_and_wait(command);
  ASSERT_EQ(r.outcome, RunOutcome::ok) << r.error;
  EXPECT_EQ(r.exit_code, 4) << r.stdout_text << r.stderr_text;
  const auto calls = tools.calls("node");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, args);

  // What cmd would expand rather than pass on is refused, not run as something else.
  EXPECT_EQ(run_and_wait({core::path_to_utf8(script), "%PATH%"}).outcome, RunOutcome::start_failed);
  EXPECT_EQ(run_and_wait({core::path_to_utf8(script), "say \"hi\""}).outcome, RunOutcome::start_failed);
}

TEST(ProcessWinTest, BareNameFindsNothingNotEvenAScript) {
  TempDir dir;
  test_kit::write_file(dir / "npm.cmd", "@exit /b 0\r\n");
  test_kit::ScopedPathPrefix on_path(dir.path());
  EXPECT_EQ(run_and_wait({"npm"}).outcome, RunOutcome::not_found);
  EXPECT_EQ(run_and_wait({"npm.cmd"}).outcome, RunOutcome::not_found);
  EXPECT_EQ(run_and_wait({"C:npm.cmd"}).outcome, RunOutcome::not_found);
}

TEST(ProcessWinTest, OutputIsDecodedFromTheAnsiCodePage) {
  TempDir dir;
  FakeTools tools(dir.path());
  // Bytes above 0x7F are not UTF-8 on their own; whatever the code page makes of them
  // must come back as valid UTF-8.
  const std::string bytes = "caf\xE9 \xB0\xA1\n";
  const auto tool = tools.install("git", {.stdout_text = bytes});
  const RunResult r = run_and_wait({core::path_to_utf8(tool)});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(core::is_valid_utf8(r.stdout_text));
  EXPECT_EQ(r.stdout_text, decode_child_output(bytes));
  EXPECT_EQ(r.stdout_text.rfind("caf", 0), 0u);
}

// Node.js programs write UTF-8 whatever the code page; asked for UTF-8, valid UTF-8 stays as it
// is and only what is not UTF-8 (from a program it ran) is read in the ANSI code page.
TEST(ProcessWinTest, Utf8OutputStaysAsWritten) {
  TempDir dir;
  FakeTools tools(dir.path());
  const std::string legacy = "caf\xE9 \xB0\xA1\n";
  const auto tool = tools.install("npm", {.stdout_text = "已添加 1 个包\n", .stderr_text = legacy});
  RunOptions options;
  options.output_encoding = OutputEncoding::utf8;
  const RunResult r = run_and_wait({core::path_to_utf8(tool)}, options);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.stdout_text, "已添加 1 个包\n");
  EXPECT_EQ(r.stderr_text, decode_child_output(legacy));
}

TEST(ProcessWinTest, EnvironmentBlockIsSortedWithoutRegardToCaseAndUnique) {
  EnvironmentMap env;
  env["Path"] = "C:\\a";
  env["PATH"] = "C:\\b";  // the same variable
  env["Z_X"] = "1";
  env["za"] = "2";  // sorts before Z_X: '_' comes after the letters once upper-cased
  env["=C:"] = "C:\\";
  env["bad=name"] = "dropped";
  const std::wstring block = windows_environment_block(env);
  EXPECT_EQ(block,
            std::wstring(L"=C:=C:\\") + L'\0' + L"Path=C:\\b" + L'\0' + L"za=2" + L'\0' + L"Z_X=1" + L'\0' + L'\0');
  EXPECT_EQ(windows_environment_block({}), std::wstring(2, L'\0'));
}

}  // namespace
}  // namespace orvelle::platform

namespace orvelle::platform {
namespace {

// Started with a token (the signed-in user's; under Wine, which has no shell window, our own
// through the test switch), a program still hands back its output, error and exit code, its
// working folder and environment are the ones given, and a time limit still ends it.
TEST(ProcessWinTest, ProgramRunAsTheSignedInUserIsWatchedLikeAnyOther) {
  TempDir dir;
  FakeTools tools(dir.path());
  test_kit::ScopedEnv through_token("ORVELLE_TEST_SIGNED_IN_USER", "self");
  const auto tool = tools.install(
      "npm", {.stdout_text = "out\n", .stderr_text = "err\n", .exit_code = 7, .record_env = {"ORVELLE_GIVEN"}});
  RunOptions options;
  options.run_as = RunAs::signed_in_user;
  options.working_directory = dir.path();
  options.environment = current_environment();
  (*options.environment)["ORVELLE_GIVEN"] = "yes";
  const RunResult r = run_and_wait({core::path_to_utf8(tool), "config", "get", "prefix"}, options);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(r.stdout_text, "out\n");
  EXPECT_EQ(r.stderr_text, "err\n");
  const auto calls = tools.calls("npm");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"config", "get", "prefix"}));
  EXPECT_EQ(calls[0].env.at("ORVELLE_GIVEN"), "yes");

  tools.install("git", {.sleep_ms = 30000});
  options.time_limit = std::chrono::milliseconds(500);
  EXPECT_EQ(run_and_wait({core::path_to_utf8(tools.path_of("git"))}, options).outcome, RunOutcome::timed_out);
}

}  // namespace
}  // namespace orvelle::platform
