/*
 * Checks Windows argument quoting twice: by exact text, and by splitting a joined line back into
 * the list it came from.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace orvelle::core {
namespace {

TEST(CommandLineTest, QuotesOnlyWhenNeeded) {
  EXPECT_EQ(quote_windows_argument("plain"), "plain");
  EXPECT_EQ(quote_windows_argument(""), "\"\"");
  EXPECT_EQ(quote_windows_argument("a b"), "\"a b\"");
  EXPECT_EQ(quote_windows_argument("C:\\dir with space\\"), "\"C:\\dir with space\\\\\"");
  EXPECT_EQ(quote_windows_argument("say \"hi\""), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(quote_windows_argument("C:\\plain\\"), "C:\\plain\\");
}

TEST(CommandLineTest, ArgumentsSurviveTheRoundTrip) {
  // An empty argument survives only as a pair of quotes, and a\"b holds a backslash directly
  // before a quote, so both characters need escaping.
  const std::vector<std::vector<std::string>> cases = {
      {"one", "two words", "three"},
      {"C:\\Program Files\\", "trailing\\\\", "\"quoted\"", "a\\\"b"},
      {"", "\t", "x y z", "\xE4\xB8\xAD \xE6\x96\x87"},
      {"/i", "C:\\Users\\\xE5\xBC\xA0\xE4\xB8\x89\\AppData\\Local\\Temp\\node.msi", "/qn"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(split_windows_arguments(join_windows_command_line(args)), args);
  }
}

TEST(CommandLineTest, AlwaysQuotedStillRoundTrips) {
  const std::vector<std::string> args = {"a", "b c", "C:\\dir\\"};
  std::string text;
  for (const auto& a : args) text += (text.empty() ? "" : " ") + quote_windows_argument_always(a);
  EXPECT_EQ(text, "\"a\" \"b c\" \"C:\\dir\\\\\"");
  EXPECT_EQ(split_windows_arguments(text), args);
}

}  // namespace
}  // namespace orvelle::core
