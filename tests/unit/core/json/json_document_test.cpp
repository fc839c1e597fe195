#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/json/document.h"
#include "core/json/indented.h"

namespace orvelle::core {
namespace {

TEST(JsonDocumentTest, KeepsOrderAndTheLastOfTwiceGivenNames) {
  const auto parsed = parse_json_document(R"({"z": 1, "a": {"y": 2, "x": 3}, "z": 4})");
  ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(parsed));
  EXPECT_EQ(write_indented_json(std::get<nlohmann::ordered_json>(parsed)),
            "{\n  \"z\": 4,\n  \"a\": {\n    \"y\": 2,\n    \"x\": 3\n  }\n}");
}

class JsonDocumentRefusalTest : public testing::TestWithParam<std::string> {};

TEST_P(JsonDocumentRefusalTest, Refuses) {
  EXPECT_TRUE(std::holds_alternative<JsonDocumentError>(parse_json_document(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Inputs, JsonDocumentRefusalTest,
                         testing::Values(std::string("{\"a\": \"\xD7\xD4\"}"),                    // GBK bytes
                                         std::string("\xEF\xBB\xBF{}"),                           // byte-order mark
                                         std::string("{\"a\": 1,}"),                              // not strict JSON
                                         std::string("{\"a\": NaN}"),                             //
                                         std::string(""),                                         //
                                         std::string("{\"a\": 123456789012345678901234567890}"),  // would be rounded
                                         std::string("{\"a\": -9223372036854775809}")));

TEST(JsonDocumentTest, LargestIntegersAndFloatsPass) {
  const auto parsed = parse_json_document("[18446744073709551615, -9223372036854775808, 1.5E3]");
  ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(parsed));
  EXPECT_EQ(write_indented_json(std::get<nlohmann::ordered_json>(parsed)),
            "[\n  18446744073709551615,\n  -9223372036854775808,\n  1500.0\n]");
}

}  // namespace
}  // namespace orvelle::core
