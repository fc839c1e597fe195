// What counts as true in a JSON value read as a switch: one table for every reader (the
// service's switches, the release index's "lts", the sections of the settings defaults).
#include <gtest/gtest.h>

#include <utility>

#include "core/json/truth.h"

namespace orvelle::core {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsonTruthTest, EmptyAndZeroValuesAreOffEverythingElseOn) {
  const std::pair<const char*, bool> cases[] = {
      {"false", false}, {"null", false}, {"0", false},  {"0.0", false}, {"-0.0", false},
      {"\"\"", false},  {"[]", false},   {"{}", false}, {"true", true}, {"\"false\"", true},
      {"\"0\"", true},  {"-1", true},    {"0.5", true}, {"[0]", true},  {"{\"a\": null}", true},
  };
  for (const auto& [text, on] : cases) EXPECT_EQ(json_truth_value(Json::parse(text)), on) << text;
}

}  // namespace
}  // namespace orvelle::core
