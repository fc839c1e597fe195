#include "core/log_value_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json/truth.h"
#include "core/json/unicode_line.h"

namespace orvelle::core {
namespace {

using Json = nlohmann::ordered_json;

TEST(PythonNotationTest, TextLiteralsPickTheirQuoteAndEscapeControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"nonce", "'nonce'"},
      {"it's", "\"it's\""},
      {"it's \"x\"", "'it\\'s \"x\"'"},
      {"a\\b\n\r\t", "'a\\\\b\\n\\r\\t'"},
      {std::string("\x01\x7f\xc2\x85", 4), "'\\x01\\x7f\\x85'"},
      {"通知 ä", "'通知 ä'"},
  };
  for (const auto& [text, repr] : cases) EXPECT_EQ(python_quoted(text), repr) << text;
}

TEST(PythonNotationTest, ValuesNestLikeTheirLiterals) {
  const Json value = Json::parse(R"({"keys": ["ciphertext", "nonce"], "on": true, "off": false,
                                     "none": null, "n": -3, "big": 18446744073709551615, "f": 1.3,
                                     "e": 1e16, "empty": {}})");
  EXPECT_EQ(python_repr(value),
            "{'keys': ['ciphertext', 'nonce'], 'on': True, 'off': False, 'none': None, 'n': -3, "
            "'big': 18446744073709551615, 'f': 1.3, 'e': 1e+16, 'empty': {}}");
  EXPECT_EQ(python_str(Json("1.3")), "1.3");
  EXPECT_EQ(python_str(Json(1.0)), "1.0");
  EXPECT_EQ(python_str(Json(nullptr)), "None");
}

TEST(JsonTruthTest, EmptyAndZeroValuesAreOffEverythingElseOn) {
  const std::pair<const char*, bool> cases[] = {
      {"false", false}, {"null", false}, {"0", false},   {"0.0", false}, {"-0.0", false},
      {"\"\"", false},  {"[]", false},   {"{}", false},  {"true", true}, {"\"false\"", true},
      {"\"0\"", true},  {"-1", true},    {"0.5", true},  {"[0]", true},  {"{\"a\": null}", true},
  };
  for (const auto& [text, on] : cases) EXPECT_EQ(json_truth_value(Json::parse(text)), on) << text;
}

TEST(JsonUnicodeLineTest, OneLineWithNonAsciiAsItselfAndControlsEscaped) {
  const Json value = Json::parse(R"({"notice": "维护\n\"通知\"", "list": [1, 2.5, true, null], "o": {}})");
  EXPECT_EQ(write_unicode_json_line(value),
            R"({"notice": "维护\n\"通知\"", "list": [1, 2.5, true, null], "o": {}})");
}

}  // namespace
}  // namespace orvelle::core
