/*
 * Parses whole configuration texts and compares the complete map, so an unexpected entry fails a
 * case just as a missing one does.
 */
#include "core/config_ini.h"

#include <gtest/gtest.h>

namespace orvelle::core {
namespace {

struct IniCase {
  // Becomes the suffix of the generated test's name, so it must be unique within the suite and a
  // valid GoogleTest name, without blanks.
  const char* name;
  std::string content;
  ConfigMap expected;
};

class ConfigIniTest : public testing::TestWithParam<IniCase> {};

TEST_P(ConfigIniTest, Parses) { EXPECT_EQ(parse_config_ini(GetParam().content), GetParam().expected); }

// The UTF-8 byte order mark is not stripped. Before logging=1 it becomes part of the key, so the
// entry is not stored under logging; on a line of its own it has no equals sign and is skipped.
const std::string BOM = "\xEF\xBB\xBF";

// Only the first equals sign splits a line, so k=a=b gives the value a=b. One invalid UTF-8
// sequence empties the whole result, including entries from valid lines before it.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConfigIniTest,
    testing::Values(
        IniCase{"Empty", "", {}}, IniCase{"InlineHashIsValue", "logging=1 # on\n", {{"logging", "1 # on"}}},
        IniCase{"CommentTestedAfterTrim", "  #logging=1\n", {}}, IniCase{"FirstEqualsSplits", "k=a=b", {{"k", "a=b"}}},
        IniCase{"LaterKeyWins", "logging=0\nother=x\nlogging=1\n", {{"logging", "1"}, {"other", "x"}}},
        IniCase{"KeyLowerCasedBothSidesTrimmed", "Mode = test", {{"mode", "test"}}},
        IniCase{"ValueKeepsCase", "mode=TEST", {{"mode", "TEST"}}},
        IniCase{"BomStaysInFirstKey", BOM + "logging=1\r\nlogging2=1", {{BOM + "logging", "1"}, {"logging2", "1"}}},
        IniCase{"BomLineFurtherDownWorks", BOM + "\nlogging=1", {{"logging", "1"}}},
        IniCase{"LoneCrEndsLines", "a=1\rb=2\r\nc=3\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        IniCase{"IdeographicSpaceTrimmed",
                "\xE3\x80\x80logging\xE3\x80\x80=\xE3\x80\x80"
                "1\xE3\x80\x80",
                {{"logging", "1"}}},
        IniCase{"NoEqualsSkipped", "[section]\nplain line\n\n", {}},
        IniCase{"EmptyKeyAndValueKept", "=\nx=", {{"", ""}, {"x", ""}}},
        IniCase{"InvalidUtf8AnywhereGivesNothing", "logging=1\nmode=test\nbad=\xC3\x28\n", {}},
        IniCase{"OverlongEncodingIsInvalid", "logging=1\n\xC0\xAF", {}},
        IniCase{"ChineseValueKept", "name=\xE4\xB8\xAD\xE6\x96\x87", {{"name", "\xE4\xB8\xAD\xE6\x96\x87"}}}),
    [](const testing::TestParamInfo<IniCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orvelle::core
