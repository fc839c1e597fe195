/*
 * Decodes a table of texts, then encodes byte strings and decodes them again. A refused text gives
 * nullopt, which is distinct from the empty string that an empty text decodes to.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvelle::core {
namespace {

struct DecodeCase {
  const char* name;
  std::string text;
  std::optional<std::string> expected;
};

class Base64DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, Decodes) { EXPECT_EQ(base64_decode(GetParam().text), GetParam().expected); }

// Alphabet characters are collected in groups of four, and other ASCII characters are passed over.
// In T=WFu the early pad is skipped and TWFu remains, while TWFuT fails as a whole because its
// second group is short; the complete Man is not returned.
INSTANTIATE_TEST_SUITE_P(
    Rules, Base64DecodeTest,
    testing::Values(DecodeCase{"Empty", "", std::string()}, DecodeCase{"WholeGroups", "TWFu", std::string("Man")},
                    DecodeCase{"OnePad", "TWE=", std::string("Ma")}, DecodeCase{"TwoPads", "TQ==", std::string("M")},
                    DecodeCase{"BothExtraAlphabetCharacters", "+/8=", std::string("\xFB\xFF")},
                    DecodeCase{"LineBreaksAndBlanksSkipped", "TW\r\nFu\n T Q = =\n", std::string("ManM")},
                    DecodeCase{"OtherPunctuationSkipped", "T-W_F.u", std::string("Man")},
                    DecodeCase{"PaddingLeftOff", "TWE", std::nullopt},
                    DecodeCase{"OnePadOfTwoLeftOff", "TQ=", std::nullopt},
                    DecodeCase{"OneStrayCharacter", "TWFuT", std::nullopt},
                    DecodeCase{"PadTooEarlyIsIgnored", "T=WFu", std::string("Man")},
                    DecodeCase{"DataEndsAtCompletingPad", "TQ==TWFu", std::string("M")},
                    DecodeCase{"NonAsciiRefused", "TWFu\xC3\xA9", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64Test, EncodeRoundTripsEveryTailLength) {
  const char raw[] = "\x00\xFF\x10 binary\x80\x7F";
  // The explicit length keeps the leading zero byte, and the minus one leaves out the terminator.
  const std::string bytes(raw, sizeof raw - 1);
  // Lengths 0 to 12 include remainders of zero, one and two bytes, which need no pad, two pads and
  // one pad.
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    const std::string part = bytes.substr(0, n);
    const std::string text = base64_encode(part);
    EXPECT_EQ(text.size() % 4, 0u) << n;
    EXPECT_EQ(base64_decode(text), part) << n;
  }
  // Fixed texts are needed too, since a round trip would also pass if both directions shared a
  // wrong alphabet.
  EXPECT_EQ(base64_encode("Ma"), "TWE=");
  EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
}

}  // namespace
}  // namespace orvelle::core
