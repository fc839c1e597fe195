/*
 * Checks the path text rules for Windows and POSIX on any host, since the style is an argument,
 * and then FilePath in the host's own style. The root ties the rules together: taking a parent
 * never removes it, and it decides which side wins a join and whether a path is absolute.
 */
#include "core/file_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelle::core {
namespace {

using namespace path_text_rules;
constexpr PathStyle WIN = PathStyle::windows;
constexpr PathStyle POSIX = PathStyle::posix;

struct OneArgCase {
  PathStyle style;
  std::string path;
  std::string expected;
};

TEST(FilePathRulesTest, ParentDropsTheLastElementButNeverTheRoot) {
  const std::vector<OneArgCase> cases = {
      {WIN, "C:\\用户\\张三\\.claude\\settings.json", "C:\\用户\\张三\\.claude"},
      {WIN, "C:\\a", "C:\\"},
      {WIN, "C:\\", "C:\\"},
      {WIN, "C:a", "C:"},
      {WIN, "a\\b\\", "a\\b"},
      {WIN, "a/b", "a"},
      {WIN, "a", ""},
      {WIN, "", ""},
      {WIN, "\\\\server\\share\\x", "\\\\server\\share"},
      {WIN, "\\\\server\\share", "\\\\server\\"},
      {WIN, "\\x", "\\"},
      {POSIX, "/home/张三/.claude/settings.json", "/home/张三/.claude"},
      {POSIX, "/a", "/"},
      {POSIX, "/", "/"},
      {POSIX, "a/b/", "a/b"},
      {POSIX, "a\\b", ""},
  };
  for (const OneArgCase& c : cases) EXPECT_EQ(parent(c.path, c.style), c.expected) << c.path;
}

TEST(FilePathRulesTest, FilenameIsWhatFollowsTheLastSeparator) {
  // A name also starts where the root ends: C:a.txt has no separator but gives a.txt, and \\server
  // gives nothing because the server belongs to the root.
  const std::vector<OneArgCase> cases = {
      {WIN, "C:\\Temp\\node-v20.11.0-x64.msi", "node-v20.11.0-x64.msi"},
      {WIN, "C:/Temp/Git-64-bit.exe", "Git-64-bit.exe"},
      {WIN, "C:\\", ""},
      {WIN, "C:a.txt", "a.txt"},
      {WIN, "a\\", ""},
      {WIN, "\\\\server", ""},
      {POSIX, "/tmp/a\\b", "a\\b"},
      {POSIX, "/", ""},
  };
  for (const OneArgCase& c : cases) EXPECT_EQ(filename(c.path, c.style), c.expected) << c.path;
}

TEST(FilePathRulesTest, ExtensionStartsAtTheLastDotThatDoesNotBeginTheName) {
  // The name .. needs its own rule, because its last dot is not its first character and would
  // otherwise count as an extension, as it does in file. with its lone dot.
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
  // A part with a root but no drive keeps the drive of the base, so C:\a joined with \x gives
  // C:\x. C: and b join without a separator, because adding one would change a path relative to
  // the drive's current folder into one at the drive's root.
  const std::vector<JoinCase> cases = {
      {WIN, "C:\\a", "b", "C:\\a\\b"},
      {WIN, "C:\\a\\", "b", "C:\\a\\b"},
      {WIN, "C:\\", "b", "C:\\b"},
      {WIN, "C:", "b", "C:b"},
      {WIN, "", "b", "b"},
      {WIN, "C:\\a", "", "C:\\a"},
      {WIN, "C:\\a", "D:\\x", "D:\\x"},
      {WIN, "C:\\a", "\\x", "C:\\x"},
      {WIN, "\\\\srv\\share", "x", "\\\\srv\\share\\x"},
      {POSIX, "/a", "b", "/a/b"},
      {POSIX, "/", "b", "/b"},
      {POSIX, "/a", "/x", "/x"},
      {POSIX, "a", "b\\c", "a/b\\c"},
  };
  for (const JoinCase& c : cases) EXPECT_EQ(joined(c.base, c.part, c.style), c.expected) << c.base << " + " << c.part;
}

TEST(FilePathRulesTest, AbsoluteNeedsARootThatNamesAPlace) {
  // C:x depends on the current folder of drive C and \x on the current drive, so neither is
  // absolute although both have a root.
  const std::vector<std::pair<std::string, bool>> windows = {
      {"C:\\x", true}, {"c:/x", true}, {"\\\\srv\\s", true}, {"C:x", false}, {"\\x", false}, {"x", false}, {"", false}};
  for (const auto& [path, expected] : windows) EXPECT_EQ(is_absolute(path, WIN), expected) << path;
  const std::vector<std::pair<std::string, bool>> posix = {{"/x", true}, {"x", false}, {"C:\\x", false}};
  for (const auto& [path, expected] : posix) EXPECT_EQ(is_absolute(path, POSIX), expected) << path;
}

TEST(FilePathRulesTest, WindowsPathsAreWrittenWithBackslashes) {
  EXPECT_EQ(normalized("C:/Program Files/nodejs/node.exe", WIN), "C:\\Program Files\\nodejs\\node.exe");
  // A POSIX file name may contain a backslash, so changing it would name a different file.
  EXPECT_EQ(normalized("/tmp/a\\b", POSIX), "/tmp/a\\b");
}

TEST(FilePathTest, BuildsPathsInThePlatformsOwnForm) {
  // Each run covers just the host's style, and the expected text is chosen to match.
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
