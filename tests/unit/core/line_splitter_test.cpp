#include "core/line_splitter.h"

#include <gtest/gtest.h>

namespace orvelle::core {
namespace {

struct Case {
  std::vector<std::string> pieces;
  std::vector<std::string> lines;  // including the unterminated rest, when there is one
};

TEST(LineSplitterTest, EndsLinesAtLfCrLfAndLoneCrWhateverThePieces) {
  const std::vector<Case> cases = {
      {{"a\nb\r\nc\rd"}, {"a", "b", "c", "d"}},
      {{"a\r", "\nb\n"}, {"a", "b"}},  // CR LF split between pieces
      {{"50%\r", "60%\r", "done\n"}, {"50%", "60%", "done"}},
      {{"a\r\r\n"}, {"a", ""}},  // lone CR, then CR LF
      {{"\n\n"}, {"", ""}},
      {{"x", "y", "z"}, {"xyz"}},  // no ending at all
      {{"a\r", "\r", "\n"}, {"a", ""}},
  };
  for (const auto& c : cases) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    for (const auto& p : c.pieces) splitter.feed(p, lines);
    if (auto rest = splitter.finish()) lines.push_back(*rest);
    EXPECT_EQ(lines, c.lines) << testing::PrintToString(c.pieces);
  }
}

TEST(LineSplitterTest, LoneCrCompletesItsLineAtOnce) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  splitter.feed("progress 10%\r", lines);
  EXPECT_EQ(lines, std::vector<std::string>{"progress 10%"});
}

}  // namespace
}  // namespace orvelle::core
