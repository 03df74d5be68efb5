// The UTF-16 text handed to the platform's wide calls and the window bridge:
// every code point kept, surrogate pairs where needed, broken UTF-8 visible
// as U+FFFD, and always a closing 0 unit.
#include "WideText.h"

#include <gtest/gtest.h>

using namespace kastorel;

namespace {

struct Case {
    const char* name;
    std::string utf8;
    std::u16string units;
};

class WideTextTest : public ::testing::TestWithParam<Case> { };

TEST_P(WideTextTest, GivesTheCodeUnitsFollowedByZero)
{
    const Case& c = GetParam();
    const std::u16string wide = wideZ(c.utf8);
    EXPECT_EQ(wide, c.units);
    EXPECT_EQ(wide.c_str()[wide.size()], u'\0');
}

INSTANTIATE_TEST_SUITE_P(Texts, WideTextTest,
    ::testing::Values(Case { "empty", "", u"" }, Case { "ascii", "Keep: 7 days", u"Keep: 7 days" },
        Case { "twoAndThreeBytes", "Z\xC3\xBCrich \xE2\x82\xAC", u"Z\u00FCrich \u20AC" },
        Case { "outsideTheBasicPlane", "\xF0\x9F\x98\x80", u"\xD83D\xDE00" },
        Case { "brokenSequence", "a\xFF" "b", u"a\uFFFDb" },
        Case { "backslashesKept", "C:\\Users\\u", u"C:\\Users\\u" }),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
