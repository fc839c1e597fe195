// Versions found in program output and at the start of installer file names.
#include "core/version_text.h"

#include <gtest/gtest.h>

namespace orvelle::core {
namespace {

TEST(VersionTextTest, FirstThreePartVersionInText) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"git version 2.44.0.windows.1", "2.44.0"},
      {"v1.2", std::nullopt},
      {"1.2.x 10.20.30", "10.20.30"},
      {"a1b 22.3.4", "22.3.4"},
      {"1.2.3.4", "1.2.3"},
      {"123.45.6789rc", "123.45.6789"},
      {"1..2.3", std::nullopt},
      {".1.2.3", "1.2.3"},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(first_three_part_version(text), expected) << text;
}

TEST(VersionTextTest, DottedDigitsRightAfterThePrefix) {
  EXPECT_EQ(dotted_digits_after("node-v20.11.0-x64.msi", "node-v"), "20.11.0");
  EXPECT_EQ(dotted_digits_after("Git-2.47.1.2-64-bit.exe", "Git-"), "2.47.1.2");
  EXPECT_EQ(dotted_digits_after("Git-..-64-bit.exe", "Git-"), "..");
  EXPECT_EQ(dotted_digits_after("node-x64.msi", "node-v"), std::nullopt);
  EXPECT_EQ(dotted_digits_after("node-v", "node-v"), std::nullopt);
  EXPECT_EQ(dotted_digits_after("xnode-v1.0", "node-v"), std::nullopt);
  EXPECT_EQ(dotted_digits_after("git-2.44.0", "Git-"), std::nullopt);
}

}  // namespace
}  // namespace orvelle::core
