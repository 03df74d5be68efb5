// The UTF-16 text handed to the platform's wide calls and the window bridge:
// every code point kept, surrogate pairs where needed, broken UTF-8 visible
// as U+FFFD, and always a closing 0 unit.
#include "WideText.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

using namespace kastorel;

namespace {

struct Case {
    const char* name;
    std::string utf8;
    std::u16string units;
    std::string received; // the text as UTF-8 again
};

class WideTextTest : public ::testing::TestWithParam<Case> { };

TEST_P(WideTextTest, GivesTheCodeUnitsFollowedByZero)
{
    const Case& c = GetParam();
    const std::u16string wide = wideZ(c.utf8);
    EXPECT_EQ(wide, c.units);
    // What a callee that reads up to the closing 0 unit gets, decoded back:
    // the whole text, with nothing cut short or added on.
    const icu::UnicodeString received(wide.c_str());
    std::string decoded;
    received.toUTF8String(decoded);
    EXPECT_EQ(decoded, c.received);
}

INSTANTIATE_TEST_SUITE_P(Texts, WideTextTest,
    ::testing::Values(Case { "empty", "", u"", "" },
        Case { "ascii", "Keep: 7 days", u"Keep: 7 days", "Keep: 7 days" },
        Case { "twoAndThreeBytes", "Z\xC3\xBCrich \xE2\x82\xAC", u"Z\u00FCrich \u20AC", "Z\xC3\xBCrich \xE2\x82\xAC" },
        Case { "outsideTheBasicPlane", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", "\xF0\x9F\x98\x80" },
        Case { "brokenSequence", "a\xFF" "b", u"a\uFFFDb", "a\xEF\xBF\xBD" "b" },
        Case { "backslashesKept", "C:\\Users\\u", u"C:\\Users\\u", "C:\\Users\\u" },
        Case { "longerThanAnyInlineBuffer", std::string(300, 'x'), std::u16string(300, u'x'), std::string(300, 'x') }),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
