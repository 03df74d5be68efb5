// The highlighter's ranges for a table of texts and queries. Ranges are byte
// offsets into the UTF-8 text; `marked` shows each case's result by
// bracketing the ranges, which keeps the table readable.
#include "TextHighlighter.h"

#include <gtest/gtest.h>

using namespace kastorel;

namespace {

std::string marked(std::string_view text, const std::vector<TextRange>& ranges)
{
    std::string out;
    std::size_t at = 0;
    for (const TextRange& range : ranges) {
        EXPECT_LE(at, range.lowerBound);
        EXPECT_LT(range.lowerBound, range.upperBound);
        EXPECT_LE(range.upperBound, text.size());
        out += text.substr(at, range.lowerBound - at);
        out += '[';
        out += text.substr(range.lowerBound, range.upperBound - range.lowerBound);
        out += ']';
        at = range.upperBound;
    }
    out += text.substr(at);
    return out;
}

struct Case {
    const char* name;
    std::string text;
    std::string query;
    std::string expected;
};

class TextHighlighterCases : public ::testing::TestWithParam<Case> {};

TEST_P(TextHighlighterCases, MarksTheMatches)
{
    const Case& c = GetParam();
    const auto ranges = TextHighlighter::highlightRanges(c.text, c.query);
    EXPECT_EQ(marked(c.text, ranges), c.expected);
    for (std::size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LT(ranges[i - 1].upperBound, ranges[i].lowerBound) << "ranges must neither overlap nor touch";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, TextHighlighterCases, ::testing::Values(
    Case{"EmptyQuery", "some text", "", "some text"},
    Case{"OnlySeparators", "a b\tc", " \t \u00A0\u3000", "a b\tc"},
    Case{"EmptyText", "", "foo", ""},
    Case{"CaseIgnored", "FOO Foo foo fOo", "foo", "[FOO] [Foo] [foo] [fOo]"},
    Case{"CapitalQuery", "say hello", "HELLO", "say [hello]"},
    Case{"TermsSplitAtSpaceAndTab", "red green blue", "blue\tred", "[red] green [blue]"},
    Case{"TermsSplitAtOtherSpaceSeparators", "one two three", "one\u00A0three\u3000\u2003two", "[one] [two] [three]"},
    Case{"RepeatedAndOuterSeparators", "ab cd", "  ab   \t cd ", "[ab] [cd]"},
    Case{"LineFeedStaysInsideATerm", "alpha\nbeta alpha beta", "alpha\nbeta", "[alpha\nbeta] alpha beta"},
    Case{"CarriageReturnStaysInsideATerm", "x\r\ny x y", "x\r\ny", "[x\r\ny] x y"},
    Case{"MissingTermAddsNothing", "one two", "zzz two", "one [two]"},
    Case{"OccurrencesOfOneTermDoNotOverlap", "aaa", "aa", "[aa]a"},
    Case{"TouchingOccurrencesMerge", "ABab", "ab", "[ABab]"},
    Case{"OverlappingTermsMerge", "abc", "ab bc", "[abc]"},
    Case{"SeparateTermsStayApart", "abc", "a c", "[a]b[c]"},
    Case{"DuplicateTermSameAsOnce", "x ab y ab", "ab ab", "x [ab] y [ab]"},
    Case{"LaterTermFoundEarlierComesFirst", "zeta alpha", "alpha zeta", "[zeta] [alpha]"},
    Case{"ContainedRangeMerges", "abcdef", "abcdef cd", "[abcdef]"},
    Case{"PrecomposedQueryFindsCombiningForm", "caf\u0065\u0301 ok", "caf\u00E9", "[caf\u0065\u0301] ok"},
    Case{"CombiningQueryFindsPrecomposedForm", "CAF\u00C9!", "cafe\u0301", "[CAF\u00C9]!"},
    Case{"AccentsStillCount", "cafe caf\u00E9", "caf\u00E9", "cafe [caf\u00E9]"},
    Case{"PlainLetterDoesNotMatchInsideAccentedOne", "e\u0301", "e", "e\u0301"},
    Case{"NonLatinCase", "\u0391\u03B8\u03AE\u03BD\u03B1 \u03B1\u03B8\u03AE\u03BD\u03B1", "\u03B1\u03B8\u03AE\u03BD\u03B1", "[\u0391\u03B8\u03AE\u03BD\u03B1] [\u03B1\u03B8\u03AE\u03BD\u03B1]"},
    Case{"OutsideTheBasicPlane", "a\U0001F600b \U0001F600", "\U0001F600", "a[\U0001F600]b [\U0001F600]"},
    Case{"MalformedBytesDoNotStopTheSearch", "\xFF" "abc\xC3", "bc", "\xFF" "a[bc]\xC3"}
), [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

TEST(TextHighlighter, ReturnsByteOffsets)
{
    // "ä" takes two bytes, so "b" starts at byte 2.
    const auto ranges = TextHighlighter::highlightRanges("\u00E4b", "B");
    EXPECT_EQ(ranges, (std::vector<TextRange>{{2, 3}}));
}

} // namespace
