#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/json/document.h"
#include "core/json/nesting.h"

namespace orvelle::core {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonNestingTest, CountsArraysAndObjectsButNotBracketsInsideTexts) {
  struct Case {
    std::string text;
    bool within;
  };
  const Case cases[] = {
      {nested(64), true},
      {nested(65), false},
      {nested(1000000), false},
      {R"({"a":{"b":[1,{"c":[]}]}})", true},
      // Closed arrays do not add up: depth is how deep, not how many.
      {nested(40) + nested(40) + nested(40), true},
      {R"(["]]]]", "\"[[[[", "\\", [[]]])", true},
      {"[\"" + std::string(100, '[') + "\"]", true},
      {std::string(63, '[') + R"({"x\"":[)", false},
      // Unbalanced text is the parser's to refuse; closing brackets never go below zero.
      {"]]]]" + nested(64), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(json_nesting_within(c.text), c.within);
  }
  EXPECT_FALSE(json_nesting_within(nested(3), 2));
}

TEST(JsonNestingTest, DocumentNestedTooDeeplyIsRefusedWithItsReason) {
  const auto refused = parse_json_document(nested(200000));
  ASSERT_TRUE(std::holds_alternative<JsonDocumentError>(refused));
  EXPECT_EQ(std::get<JsonDocumentError>(refused).reason, "nested deeper than 64 levels");
  EXPECT_TRUE(std::holds_alternative<nlohmann::ordered_json>(parse_json_document(nested(64))));
}

}  // namespace
}  // namespace orvelle::core
