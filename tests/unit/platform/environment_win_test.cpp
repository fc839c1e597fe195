#include "platform/environment.h"

#include <gtest/gtest.h>

#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"

namespace orvelle::platform {
namespace {

using test_kit::ScopedEnv;

TEST(EnvironmentWinTest, PathLookupTriesThePathextExtensionsInOrder) {
  test_kit::TempDir dir;
  for (const char* file : {"tool.cmd", "tool.bat", "only.cmd"}) test_kit::write_file(dir / file, "@exit /b 0\r\n");
  test_kit::ScopedPathPrefix on_path(dir.path());

  const std::vector<std::tuple<std::optional<std::string>, std::string, std::optional<std::string>>> cases = {
      {std::nullopt, "tool", "tool.bat"},  // default ".COM;.EXE;.BAT;.CMD"
      {".CMD;.BAT", "tool", "tool.cmd"},       {".exe", "tool", std::nullopt},
      {".EXE;.CMD", "tool.bat", std::nullopt},  // a listed extension is not added to
      {".EXE;.BAT", "tool.bat", "tool.bat"},   {".cmd", "ONLY", "ONLY.cmd"},
  };
  for (const auto& [pathext, name, expected] : cases) {
    ScopedEnv env("PATHEXT", pathext);
    const auto found = find_executable_on_path(name);
    if (!expected) {
      EXPECT_EQ(found, std::nullopt) << name << " with " << pathext.value_or("default");
    } else {
      ASSERT_TRUE(found) << name << " with " << pathext.value_or("default");
      EXPECT_TRUE(std::filesystem::equivalent(*found, dir / *expected));
      EXPECT_EQ(found->parent_path(), dir.path());
    }
  }
}

TEST(EnvironmentWinTest, NamesIgnoreCase) {
  ScopedEnv set("ORVELLE_MIXED_Case", "v");
  EXPECT_EQ(get_env("orvelle_mixed_case"), "v");
  EXPECT_EQ(expand_env("%ORVELLE_MIXED_CASE%"), "v");
  EXPECT_EQ(current_environment().at("ORVELLE_MIXED_CASE"), "v");
}

}  // namespace
}  // namespace orvelle::platform
