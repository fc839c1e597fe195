#include "core/letter_case.h"

#include <gtest/gtest.h>

namespace orvelle::core {
namespace {

TEST(LetterCaseTest, FoldsTheCapitalsOfCasedScripts) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"C:\\Program Files\\NodeJS", "c:\\program files\\nodejs"},
      {"ÀÉÎÕÜÞ×", "àéîõüþ×"},  // the multiplication sign has no case
      {"ΑΒΓΩ", "αβγω"},
      {"ЁЖЯ", "ёжя"},
      {"D:\\工具\\软件", "d:\\工具\\软件"},
      {"already lower é", "already lower é"},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_letter_case(c.text), c.folded) << c.text;
}

TEST(LetterCaseTest, EqualityIsWholeText) {
  EXPECT_TRUE(equal_ignoring_letter_case("C:\\X", "c:\\x"));
  EXPECT_FALSE(equal_ignoring_letter_case("C:\\X", "c:\\x\\"));
  EXPECT_FALSE(equal_ignoring_letter_case("C:\\X", "c:\\x2"));
}

}  // namespace
}  // namespace orvelle::core
