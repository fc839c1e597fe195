#include "core/percent_expansion.h"

#include <gtest/gtest.h>

#include <map>

namespace orvelle::core {
namespace {

TEST(PercentExpansionTest, FollowsTheWindowsRules) {
  const std::map<std::string, std::string, std::less<>> vars = {{"ProgramFiles", "C:\\Program Files"}, {"EMPTY", ""}};
  const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%ProgramFiles%\\nodejs", "C:\\Program Files\\nodejs"},
      {"%APPDATA%\\npm", "%APPDATA%\\npm"},
      {"%APPDATA%%ProgramFiles%", "%APPDATA%C:\\Program Files"},
      {"[%EMPTY%]", "[]"},
      {"100%", "100%"},
      {"a%%b", "a%%b"},
      {"%ProgramFiles", "%ProgramFiles"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(expand_percent_references(text, lookup), expected) << text;
}

}  // namespace
}  // namespace orvelle::core
