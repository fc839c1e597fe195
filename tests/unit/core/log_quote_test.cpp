#include "core/log_quote.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelle::core {
namespace {

using namespace std::string_literals;

TEST(LogQuoteTest, QuotesEscapesControlCharactersAndCutsAtACharacter) {
  struct Case {
    std::string text;
    std::size_t max_bytes;
    const char* quoted;
  };
  const Case cases[] = {
      {"v22.12.0", 120, R"("v22.12.0")"},
      {"a\0b\r\n\x1B\x7F"s, 120, R"("a\x00b\x0D\x0A\x1B\x7F")"},
      {R"(say "C:\x")", 120, R"("say \"C:\\x\"")"},
      {"版本 v1", 120, "\"版本 v1\""},
      {"abcdef", 4, "\"abcd…\""},
      // "版" is three bytes; a cut inside it keeps none of them.
      {"a版本", 2, "\"a…\""},
      {"a版本", 4, "\"a版…\""},
      {"", 120, R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_for_log(c.text, c.max_bytes), c.quoted);
}

}  // namespace
}  // namespace orvelle::core
