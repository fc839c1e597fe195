/*
 * Checks that JSON values are written on one line in pure ASCII, with a blank after each comma and
 * colon, and that strings are escaped to make this possible.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json/ascii_line.h"

namespace orvelle::core {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsonAsciiLineTest, SeparatorsOrderAndContainers) {
  // The members are out of alphabetical order to show that insertion order is kept. The last
  // number is the largest unsigned 64-bit value, which a signed integer or a double could not hold
  // exactly.
  const Json value = Json::parse(R"({"z": [1, -2, 2.5, true, null, {}], "a": {"b": []}, "n": 18446744073709551615})");
  EXPECT_EQ(write_ascii_json_line(value),
            R"({"z": [1, -2, 2.5, true, null, {}], "a": {"b": []}, "n": 18446744073709551615})");
}

struct EscapeCase {
  std::string text;
  std::string literal;
};

class JsonAsciiEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonAsciiEscapeTest, OnlyPrintableAsciiStaysAsItIs) {
  EXPECT_EQ(ascii_json_string_literal(GetParam().text), GetParam().literal);
}

// Characters above U+FFFF need a surrogate pair: U+1F600 becomes d83d and de00. The invalid byte
// FF becomes fffd, and the text after it is kept.
INSTANTIATE_TEST_SUITE_P(
    Characters, JsonAsciiEscapeTest,
    testing::Values(EscapeCase{"plain ~/ text", R"("plain ~/ text")"},
                    EscapeCase{"\"\\\n\r\t\b\f", R"("\"\\\n\r\t\b\f")"},
                    EscapeCase{std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
                    EscapeCase{std::string("\0", 1), R"("\u0000")"}, EscapeCase{"中文é", R"("\u4e2d\u6587\u00e9")"},
                    EscapeCase{"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", R"("\ud83d\ude00\udbff\udfff")"},
                    EscapeCase{"a\xFFz", R"("a\ufffdz")"}));

TEST(JsonAsciiLineTest, MemberNamesAreEscapedToo) {
  Json value = Json::object();
  value["名"] = "值";
  EXPECT_EQ(write_ascii_json_line(value), R"({"\u540d": "\u503c"})");
}

}  // namespace
}  // namespace orvelle::core
