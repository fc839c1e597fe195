#include "platform/environment.h"

#include <gtest/gtest.h>

#include "core/path_text.h"
#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"
#include "platform/process.h"

namespace orvelle::platform {
namespace {

using test_kit::ScopedEnv;

TEST(EnvironmentTest, TellsUnsetFromEmpty) {
  ScopedEnv unset("ORVELLE_ENV_UNSET", std::nullopt);
  ScopedEnv empty("ORVELLE_ENV_EMPTY", "");
  ScopedEnv chinese("ORVELLE_ENV_TEXT", "\xE5\xBC\xA0\xE4\xB8\x89");
  EXPECT_EQ(find_env("ORVELLE_ENV_UNSET"), std::nullopt);
  EXPECT_EQ(get_env("ORVELLE_ENV_UNSET", "C:\\Program Files"), "C:\\Program Files");
  EXPECT_EQ(find_env("ORVELLE_ENV_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(get_env("ORVELLE_ENV_EMPTY", "fallback"), "");
  EXPECT_EQ(get_env("ORVELLE_ENV_TEXT"), "\xE5\xBC\xA0\xE4\xB8\x89");
  EXPECT_THROW(set_env("A=B", "x"), std::runtime_error);
}

TEST(EnvironmentTest, ExpansionKeepsUnsetNamesAsWritten) {
  ScopedEnv set("ORVELLE_ENV_DIR", "D:\\\xE5\xB7\xA5\xE5\x85\xB7");
  ScopedEnv unset("ORVELLE_ENV_UNSET", std::nullopt);
  EXPECT_EQ(expand_env("%ORVELLE_ENV_DIR%\\nodejs"), "D:\\\xE5\xB7\xA5\xE5\x85\xB7\\nodejs");
  EXPECT_EQ(expand_env("%ORVELLE_ENV_UNSET%\\npm"), "%ORVELLE_ENV_UNSET%\\npm");
  EXPECT_EQ(expand_env("%ORVELLE_ENV_UNSET%%ORVELLE_ENV_DIR%"), "%ORVELLE_ENV_UNSET%D:\\\xE5\xB7\xA5\xE5\x85\xB7");
  EXPECT_EQ(expand_env("100%"), "100%");
}

TEST(EnvironmentTest, ReplacedPathReachesChildrenAndLookups) {
  test_kit::TempDir dir;
  test_kit::FakeTools tools(dir / "bin");
  tools.install("orvelle-probe", {.record_env = {"PATH"}});
  EXPECT_EQ(find_executable_on_path("orvelle-probe"), std::nullopt);

  test_kit::ScopedPathPrefix on_path(tools.dir());
  const std::string path = process_path();
  EXPECT_EQ(path.rfind(tools.dir().utf8(), 0), 0u);
  EXPECT_EQ(find_executable_on_path("orvelle-probe"), tools.path_of("orvelle-probe"));
  ASSERT_TRUE(run_and_wait({tools.path_of("orvelle-probe").utf8()}).ok());
  EXPECT_EQ(tools.calls("orvelle-probe").at(0).env.at("PATH"), path);
}

TEST(EnvironmentTest, LookupNeverSearchesTheCurrentDirectory) {
  test_kit::TempDir dir;
  test_kit::FakeTools tools(dir.path());
  tools.install("orvelle-here");
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    // Both an empty entry and "." name the current directory in a shell's eyes.
    test_kit::ScopedPathPrefix dot(".");
    test_kit::ScopedPathPrefix empty("");
    EXPECT_EQ(find_executable_on_path("orvelle-here"), std::nullopt);
  }
  std::filesystem::current_path(old_cwd);
}

TEST(EnvironmentTest, ChildGetsTheEnvironmentItIsGiven) {
  test_kit::TempDir dir;
  test_kit::FakeTools tools(dir.path());
  const auto tool = tools.install("envprobe", {.record_env = {"ORVELLE_ENV_ADDED", "ORVELLE_ENV_DROPPED"}});
  ScopedEnv dropped("ORVELLE_ENV_DROPPED", "present here");
  EnvironmentMap env = current_environment();
  ASSERT_EQ(env.count("ORVELLE_ENV_DROPPED"), 1u);
  env.erase("ORVELLE_ENV_DROPPED");
  env["ORVELLE_ENV_ADDED"] = "\xE5\x80\xBC x64";
  RunOptions options;
  options.environment = env;
  ASSERT_TRUE(run_and_wait({core::path_to_utf8(tool)}, options).ok());
  const auto call = tools.calls("envprobe").at(0);
  EXPECT_EQ(call.env.at("ORVELLE_ENV_ADDED"), std::optional<std::string>("\xE5\x80\xBC x64"));
  EXPECT_EQ(call.env.at("ORVELLE_ENV_DROPPED"), std::nullopt);
}

TEST(EnvironmentTest, TempDirectoryExists) { EXPECT_TRUE(std::filesystem::is_directory(temp_directory())); }

}  // namespace
}  // namespace orvelle::platform
