/*
 * Passes stored archive entry names to archive_member_relative_path and compares each result with
 * a path built from the expected elements, so one table serves both path styles. A result must
 * also have no root, because joining a rooted path to a target folder would replace that folder.
 */
#include "core/archive_member_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/path_text.h"

namespace orvelle::core {
namespace {

// Starts from an empty path, so an empty list equals the result wanted for "../" and "".
FilePath joined(const std::vector<std::string>& parts) {
  FilePath p;
  for (const std::string& part : parts) p /= utf8_to_path(part);
  return p;
}

struct MemberCase {
  std::string stored;
  std::vector<std::string> expected;
};

TEST(ArchiveMemberPathTest, NamesStayBelowTheTargetFolder) {
  // Parent steps vanish without removing the element before them: a/../../b/./evil.exe still keeps
  // a. A leading drive is dropped, but in //?/C:/evil.exe the drive comes later, so C: turns into
  // C_ instead.
  const std::vector<MemberCase> cases = {
      {"app.exe", {"app.exe"}},
      {"release/v1.3/App.EXE", {"release", "v1.3", "App.EXE"}},
      {"release\\win\\app.exe", {"release", "win", "app.exe"}},
      {"发布/新版本.exe", {"发布", "新版本.exe"}},
      {"../../evil.exe", {"evil.exe"}},
      {"a/../../b/./evil.exe", {"a", "b", "evil.exe"}},
      {"..\\..\\evil.exe", {"evil.exe"}},
      {"/etc/cron.d/evil.exe", {"etc", "cron.d", "evil.exe"}},
      {"C:\\Windows\\evil.exe", {"Windows", "evil.exe"}},
      {"c:evil.exe", {"evil.exe"}},
      {"\\\\server\\share\\evil.exe", {"server", "share", "evil.exe"}},
      {"//?/C:/evil.exe", {"_", "C_", "evil.exe"}},
      // Windows drops trailing dots and blanks, so these would name a parent folder there.
      {".../evil.exe", {"evil.exe"}},
      {". ./evil.exe", {"evil.exe"}},
      {"dir. /evil.exe ", {"dir", "evil.exe"}},
      {"app.exe:hidden", {"app.exe_hidden"}},
      {"a<b>|\"?*\x01.exe", {"a_b______.exe"}},
      {"nul.exe", {"_nul.exe"}},
      {"sub/COM1", {"sub", "_COM1"}},
      {"Con .exe", {"_Con .exe"}},
      {"console.exe", {"console.exe"}},
      {"bad\xff.exe", {"bad\xEF\xBF\xBD.exe"}},
      {"../", {}},
      {"", {}},
  };
  for (const MemberCase& c : cases) {
    const FilePath result = archive_member_relative_path(c.stored);
    EXPECT_EQ(result, joined(c.expected)) << c.stored;
    EXPECT_EQ(path_text_rules::root_length(result.utf8(), native_path_style()), 0u) << c.stored;
  }
}

}  // namespace
}  // namespace orvelle::core
