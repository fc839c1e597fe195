#include <gtest/gtest.h>

#include <string>

#include "core/json/float_text.h"
#include "core/json/indented.h"

namespace orvelle::core {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsonIndentedTest, LayoutOfNestedAndEmptyContainers) {
  const Json value =
      Json::parse(R"({"b": [], "c": {}, "d": [1, {"e": []}, true, null, -7], "a": 18446744073709551615})");
  EXPECT_EQ(write_indented_json(value),
            "{\n"
            "  \"b\": [],\n"
            "  \"c\": {},\n"
            "  \"d\": [\n"
            "    1,\n"
            "    {\n"
            "      \"e\": []\n"
            "    },\n"
            "    true,\n"
            "    null,\n"
            "    -7\n"
            "  ],\n"
            "  \"a\": 18446744073709551615\n"
            "}");
  EXPECT_EQ(write_indented_json(Json::object()), "{}");
}

TEST(JsonIndentedTest, NonAsciiStaysUtf8AndControlsAreEscaped) {
  Json value = Json::object();
  value["自"] = "定义\xE2\x80\xA8";
  value["a"] = std::string("\x01\x7f\"\\/\n\t\b\f\r");
  EXPECT_EQ(write_indented_json(value),
            "{\n"
            "  \"自\": \"定义\xE2\x80\xA8\",\n"
            "  \"a\": \"\\u0001\x7f\\\"\\\\/\\n\\t\\b\\f\\r\"\n"
            "}");
}

struct FloatCase {
  double value;
  const char* text;
};

class JsonFloatTextTest : public testing::TestWithParam<FloatCase> {};

TEST_P(JsonFloatTextTest, ShortestRoundTripInTheUsualLayout) {
  EXPECT_EQ(json_float_text(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Layouts, JsonFloatTextTest,
                         testing::Values(FloatCase{1.0, "1.0"}, FloatCase{1.5, "1.5"}, FloatCase{-0.0, "-0.0"},
                                         FloatCase{0.1, "0.1"}, FloatCase{100.0, "100.0"}, FloatCase{0.0001, "0.0001"},
                                         FloatCase{1e-05, "1e-05"}, FloatCase{-2.5e-07, "-2.5e-07"},
                                         FloatCase{1e15, "1000000000000000.0"}, FloatCase{1e16, "1e+16"},
                                         FloatCase{1e22, "1e+22"}, FloatCase{123456789.125, "123456789.125"},
                                         FloatCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                                         FloatCase{5e-324, "5e-324"}));

}  // namespace
}  // namespace orvelle::core
