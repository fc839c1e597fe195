#include "core/log_value_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelle::core {
namespace {

using Json = nlohmann::ordered_json;

TEST(LogValueTextTest, TextLiteralsPickTheirQuoteAndEscapeControls) {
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

TEST(LogValueTextTest, ValuesNestLikeTheirLiterals) {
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

}  // namespace
}  // namespace orvelle::core
