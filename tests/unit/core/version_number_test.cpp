#include "core/version_number.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelle::core {
namespace {

struct ComparisonCase {
  std::string announced;
  std::string running;
  bool announced_greater;
};

TEST(VersionNumberTest, AnnouncedVersionIsNewerOnlyByWholeNumberComparison) {
  const ComparisonCase cases[] = {
      {"1.10", "1.9", true},
      {"1.2.0", "1.2", true},  // longer with the same beginning
      {"1.2", "1.2", false},
      {"2", "1.99", true},
      {" 1.3 ", "1.2", true},
      {"\t1.3\u3000", "1.2", true},  // any Unicode white space around the whole
      {"v1.3", "1.2", false},        // (0)
      {"1.3-beta", "1.2", false},    // (0)
      {"1..3", "0", false},          // an empty part: (0)
      {"", "0", false},
      {"1. 3", "1.2", true},  // blanks around a part
      {"+1.3", "1.2", true},
      {"1.-3", "1.0", false},
      {"1.0003", "1.3", false},                                     // leading zeros do not count
      {"1.100000000000000000000", "1.99999999999999999999", true},  // beyond 64 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionNumber::parse(c.announced) > VersionNumber::parse(c.running), c.announced_greater)
        << c.announced << " vs " << c.running;
  }
}

TEST(VersionNumberTest, TextIsTheTupleOfItsParts) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.2", "(1, 2)"},
      {"1.3 ", "(1, 3)"},
      {"7", "(7,)"},
      {"1.x", "(0,)"},
      {"", "(0,)"},
      {"-0.-05.+4", "(0, -5, 4)"},
      {"0012.123456789012345678901", "(12, 123456789012345678901)"},
  };
  for (const auto& [input, text] : cases) EXPECT_EQ(VersionNumber::parse(input).text(), text) << input;
}

TEST(VersionNumberTest, NegativePartsOrderBelowPositiveOnes) {
  EXPECT_LT(VersionNumber::parse("1.-10"), VersionNumber::parse("1.-9"));
  EXPECT_LT(VersionNumber::parse("1.-1"), VersionNumber::parse("1.0"));
  EXPECT_EQ(VersionNumber::parse("1.-0"), VersionNumber::parse("1.0"));
}

}  // namespace
}  // namespace orvelle::core
