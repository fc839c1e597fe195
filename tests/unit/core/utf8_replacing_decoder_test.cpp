#include "core/utf8_replacing_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelle::core {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u32string text;
};

class Utf8ReplacingDecoderTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8ReplacingDecoderTest, OneReplacementPerMaximalSubpart) {
  EXPECT_EQ(decode_utf8_replacing(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8ReplacingDecoderTest,
    testing::Values(DecodeCase{"WellFormed", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", U"a\u00E9\u4E2D\U0001F600"},
                    DecodeCase{"TruncatedAtEnd", "\xE4\xB8", U"\uFFFD"},
                    DecodeCase{"TruncatedBeforeAscii", "\xF0\x9F\x98z", U"\uFFFDz"},
                    DecodeCase{"TruncatedBeforeLeadByte", "\xE4\xE4\xB8\xAD", U"\uFFFD\u4E2D"},
                    DecodeCase{"LoneContinuationBytes", "\x80\xBF", U"\uFFFD\uFFFD"},
                    DecodeCase{"NeverLeadBytes", "\xC0\xC1\xF5\xFF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"OverlongThreeBytes", "\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"Surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"AboveUnicode", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"HighestAndLastBmp", "\xF4\x8F\xBF\xBF\xEF\xBF\xBF", U"\U0010FFFF\uFFFF"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::core
