#include "core/file_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelle::core {
namespace {

using namespace path_text_rules;
constexpr PathStyle kWin = PathStyle::windows;
constexpr PathStyle kPosix = PathStyle::posix;

struct OneArgCase {
  PathStyle style;
  std::string path;
  std::string expected;
};

TEST(FilePathRulesTest, ParentDropsTheLastElementButNeverTheRoot) {
  const std::vector<OneArgCase> cases = {
      {kWin, "C:\\用户\\张三\\.claude\\settings.json", "C:\\用户\\张三\\.claude"},
      {kWin, "C:\\a", "C:\\"},
      {kWin, "C:\\", "C:\\"},
      {kWin, "C:a", "C:"},
      {kWin, "a\\b\\", "a\\b"},
      {kWin, "a/b", "a"},
      {kWin, "a", ""},
      {kWin, "", ""},
      {kWin, "\\\\server\\share\\x", "\\\\server\\share"},
      {kWin, "\\\\server\\share", "\\\\server\\"},
      {kWin, "\\x", "\\"},
      {kPosix, "/home/张三/.claude/settings.json", "/home/张三/.claude"},
      {kPosix, "/a", "/"},
      {kPosix, "/", "/"},
      {kPosix, "a/b/", "a/b"},
      {kPosix, "a\\b", ""},
  };
  for (const OneArgCase& c : cases) EXPECT_EQ(parent(c.path, c.style), c.expected) << c.path;
}

TEST(FilePathRulesTest, FilenameIsWhatFollowsTheLastSeparator) {
  const std::vector<OneArgCase> cases = {
      {kWin, "C:\\Temp\\node-v20.11.0-x64.msi", "node-v20.11.0-x64.msi"},
      {kWin, "C:/Temp/Git-64-bit.exe", "Git-64-bit.exe"},
      {kWin, "C:\\", ""},
      {kWin, "C:a.txt", "a.txt"},
      {kWin, "a\\", ""},
      {kWin, "\\\\server", ""},
      {kPosix, "/tmp/a\\b", "a\\b"},
      {kPosix, "/", ""},
  };
  for (const OneArgCase& c : cases) EXPECT_EQ(filename(c.path, c.style), c.expected) << c.path;
}

TEST(FilePathRulesTest, ExtensionStartsAtTheLastDotThatDoesNotBeginTheName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"node.msi", ".msi"}, {"a.tar.gz", ".gz"}, {".claude", ""}, {"noext", ""},
      {"file.", "."},       {".", ""},           {"..", ""},      {"", ""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(extension(name), expected) << name;
}

TEST(FilePathRulesTest, JoiningAddsOneSeparatorAndLetsAnAbsolutePartWin) {
  struct JoinCase {
    PathStyle style;
    std::string base, part, expected;
  };
  const std::vector<JoinCase> cases = {
      {kWin, "C:\\a", "b", "C:\\a\\b"},
      {kWin, "C:\\a\\", "b", "C:\\a\\b"},
      {kWin, "C:\\", "b", "C:\\b"},
      {kWin, "C:", "b", "C:b"},
      {kWin, "", "b", "b"},
      {kWin, "C:\\a", "", "C:\\a"},
      {kWin, "C:\\a", "D:\\x", "D:\\x"},
      {kWin, "C:\\a", "\\x", "C:\\x"},
      {kWin, "\\\\srv\\share", "x", "\\\\srv\\share\\x"},
      {kPosix, "/a", "b", "/a/b"},
      {kPosix, "/", "b", "/b"},
      {kPosix, "/a", "/x", "/x"},
      {kPosix, "a", "b\\c", "a/b\\c"},
  };
  for (const JoinCase& c : cases) EXPECT_EQ(joined(c.base, c.part, c.style), c.expected) << c.base << " + " << c.part;
}

TEST(FilePathRulesTest, AbsoluteNeedsARootThatNamesAPlace) {
  const std::vector<std::pair<std::string, bool>> windows = {
      {"C:\\x", true}, {"c:/x", true}, {"\\\\srv\\s", true}, {"C:x", false}, {"\\x", false}, {"x", false}, {"", false}};
  for (const auto& [path, expected] : windows) EXPECT_EQ(is_absolute(path, kWin), expected) << path;
  const std::vector<std::pair<std::string, bool>> posix = {{"/x", true}, {"x", false}, {"C:\\x", false}};
  for (const auto& [path, expected] : posix) EXPECT_EQ(is_absolute(path, kPosix), expected) << path;
}

TEST(FilePathRulesTest, WindowsPathsAreWrittenWithBackslashes) {
  EXPECT_EQ(normalized("C:/Program Files/nodejs/node.exe", kWin), "C:\\Program Files\\nodejs\\node.exe");
  EXPECT_EQ(normalized("/tmp/a\\b", kPosix), "/tmp/a\\b");
}

TEST(FilePathTest, BuildsPathsInThePlatformsOwnForm) {
  const bool windows = native_path_style() == PathStyle::windows;
  const FilePath home(windows ? "C:/Users/张三" : "/home/张三");
  const FilePath settings = home / ".claude" / "settings.json";
  EXPECT_EQ(settings.utf8(), windows ? "C:\\Users\\张三\\.claude\\settings.json" : "/home/张三/.claude/settings.json");
  EXPECT_EQ(settings.parent_path(), home / ".claude");
  EXPECT_EQ(settings.filename().utf8(), "settings.json");
  EXPECT_EQ(settings.extension(), ".json");
  EXPECT_TRUE(settings.is_absolute());
  EXPECT_FALSE(FilePath("settings.json").has_parent_path());
}

}  // namespace
}  // namespace orvelle::core
