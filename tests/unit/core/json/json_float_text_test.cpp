// Floats written as Python writes them: the shortest digits that read back as the same double.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "core/json/float_text.h"

namespace orvelle::core {
namespace {

TEST(JsonFloatTextTest, KnownValuesAsPythonWritesThem) {
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {-2.5, "-2.5"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992.0"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(json_float_text(value), text);
}

int significant_digits(std::string_view scientific) {
  int digits = 0;
  for (char c : scientific.substr(0, scientific.find('e'))) digits += c >= '0' && c <= '9';
  return digits;
}

// Any double: the text reads back as the same value and has as few digits as the shortest
// round-trip form the C++ library computes.
TEST(JsonFloatTextTest, RandomDoublesReadBackWithTheShortestDigits) {
  std::mt19937_64 random(20261215);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = json_float_text(value);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    char shortest[64];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
    std::string ours = text;
    if (ours.find('e') == std::string::npos) {
      // Positional form: drop the sign, the point and leading or trailing zeros to count digits.
      std::string digits;
      for (char c : ours)
        if (c >= '0' && c <= '9') digits += c;
      digits.erase(0, digits.find_first_not_of('0'));
      digits.erase(digits.find_last_not_of('0') + 1);
      ours = digits.empty() ? "0" : digits;
    }
    ASSERT_EQ(significant_digits(ours), significant_digits(std::string_view(shortest, end - shortest)))
        << text << " vs " << std::string_view(shortest, end - shortest);
  }
}

}  // namespace
}  // namespace orvelle::core
