// The one-line JSON of log records.
#include <gtest/gtest.h>

#include "core/json/unicode_line.h"

namespace orvelle::core {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsonUnicodeLineTest, OneLineWithNonAsciiAsItselfAndControlsEscaped) {
  const Json value = Json::parse(R"({"notice": "维护\n\"通知\"", "list": [1, 2.5, true, null], "o": {}})");
  EXPECT_EQ(write_unicode_json_line(value), R"({"notice": "维护\n\"通知\"", "list": [1, 2.5, true, null], "o": {}})");
}

}  // namespace
}  // namespace orvelle::core
