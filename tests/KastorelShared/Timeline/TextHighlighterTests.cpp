// The highlighter's ranges for a table of texts and queries. Ranges are byte
// offsets into the UTF-8 text; `marked` shows each case's result by
// bracketing the ranges, which keeps the table readable.
#include "TextHighlighter.h"

#include <gtest/gtest.h>

using namespace kastorel;

namespace {

// Rebuilds the text with each range in brackets, copying the bytes between ranges unchanged: "aaa"
// with one range {0, 2} gives "[aa]a". Ranges must come sorted, so the walk only moves forward.
std::string marked(std::string_view text, const std::vector<TextRange>& ranges)
{
    std::string out;
    std::size_t at = 0;
    for (const TextRange& range : ranges) {
        // at never passes a range's start, so this fails for unsorted or overlapping ranges.
        EXPECT_LE(at, range.lowerBound);
        // An empty range would show as [] and is refused.
        EXPECT_LT(range.lowerBound, range.upperBound);
        // The end stays within the text, so both substr calls stay in bounds.
        EXPECT_LE(range.upperBound, text.size());
        // at is the previous range's end, so this copies the unmarked gap before this range.
        out += text.substr(at, range.lowerBound - at);
        out += '[';
        out += text.substr(range.lowerBound, range.upperBound - range.lowerBound);
        out += ']';
        at = range.upperBound;
    }
    // Appends the tail after the last range, or the whole text when there are no ranges.
    out += text.substr(at);
    return out;
}

// expected is the text as marked shows it, so one string states every range of the case.
struct Case {
    // This also serves as the test's parameter name, so it must be unique in its table and hold
    // only letters, digits or underscores.
    const char* name;
    std::string text;
    std::string query;
    std::string expected;
};

// Failures name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Both tables run the one test below, each case as its own named instance.
class TextHighlighterCases : public ::testing::TestWithParam<Case> {};

// A match must also end on a whole combining sequence: "xe" skips the xe that is followed by
// U+0301 and marks only the later plain one.
TEST_P(TextHighlighterCases, MarksTheMatches)
{
    const Case& c = GetParam();
    // The tables expect the query to be split into terms at space separators but not at line
    // breaks. Each term is matched past letter case and canonical equivalence only. The search
    // resumes after each hit, so "aa" in "aaa" gives one range. Hits that overlap or touch merge
    // into one range, so "ab" twice in "ABab" gives [0, 4).
    const auto ranges = TextHighlighter::highlightRanges(c.text, c.query);
    // Comparing marked strings puts the whole result in a failure message, and PrintTo names the
    // case instead of dumping its bytes.
    EXPECT_EQ(marked(c.text, ranges), c.expected);
    // The check is strictly less, not less-or-equal, because touching ranges must already be
    // merged.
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

// Letter case and canonical equivalence are all that a match looks past.
INSTANTIATE_TEST_SUITE_P(CaseAndCanonicalEquivalence, TextHighlighterCases, ::testing::Values(
    Case{"PrecomposedRingAndCombiningRing", "\u00C5ngstr\u00F6m A\u030Angstr\u00F6m", "\u00E5ngstro\u0308m", "[\u00C5ngstr\u00F6m] [A\u030Angstr\u00F6m]"},
    Case{"AngstromSignIsTheLetterWithRing", "\u212B \u00C5 \u00E5", "a\u030A", "[\u212B] [\u00C5] [\u00E5]"},
    Case{"KelvinSignIsTheLetterK", "5 \u212A", "k", "5 [\u212A]"},
    Case{"OhmSignIsOmega", "10 \u2126", "\u03C9", "10 [\u2126]"},
    Case{"CombiningMarksInEitherOrder", "a\u0323\u0301 x", "A\u0301\u0323", "[a\u0323\u0301] x"},
    Case{"HangulSyllableAndItsJamo", "\uD55C\uAE00", "\u1112\u1161\u11AB", "[\uD55C]\uAE00"},
    Case{"CapitalSharpS", "STRA\u1E9EE", "stra\u00DFe", "[STRA\u1E9EE]"},
    Case{"FinalSigma", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2", "[\u039F\u0394\u039F\u03A3]"},
    Case{"CapitalIWithDot", "\u0130stanbul", "i\u0307stanbul", "[\u0130stanbul]"},
    Case{"FullwidthLettersOfTheOtherCase", "\uFF29\uFF2E\uFF36", "\uFF49\uFF4E\uFF56", "[\uFF29\uFF2E\uFF36]"},
    Case{"MatchEndsOnlyAfterTheWholeCombiningSequence", "xe\u0301 xe", "xe", "xe\u0301 [xe]"},
    Case{"CombiningMarkAloneIsNoMatchInsideALetter", "e\u0301", "\u0301", "e\u0301"},
    Case{"SoftHyphenCounts", "in\u00ADvoice", "invoice", "in\u00ADvoice"},
    Case{"ZeroWidthSpaceCounts", "in\u200Bvoice", "invoice", "in\u200Bvoice"},
    Case{"ZeroWidthJoinerCounts", "in\u200Dvoice in\u200Cvoice", "invoice", "in\u200Dvoice in\u200Cvoice"},
    Case{"ControlCharacterCounts", "in\x01voice in\x7Fvoice", "invoice", "in\x01voice in\x7Fvoice"},
    Case{"NulCounts", std::string("in\0voice", 8), "invoice", std::string("in\0voice", 8)},
    Case{"FullwidthFormIsNotTheLetter", "\uFF49\uFF4E\uFF56\uFF4F\uFF49\uFF43\uFF45 \uFF29", "invoice i", "\uFF49\uFF4E\uFF56\uFF4F\uFF49\uFF43\uFF45 \uFF29"},
    Case{"SuperscriptIsNotTheDigit", "x\u00B2 m\u00B3 \u2074", "x2 3 4", "x\u00B2 m\u00B3 \u2074"},
    Case{"LigatureIsNotItsLetters", "\uFB01le \uFB00 \u0133", "file ff ij", "\uFB01le \uFB00 \u0133"},
    Case{"KatakanaIsNotHiragana", "\u30AB\u30BF\u30AB\u30CA", "\u304B\u305F\u304B\u306A", "\u30AB\u30BF\u30AB\u30CA"},
    Case{"HalfwidthKatakanaIsNotKatakana", "\uFF76\uFF80\uFF76\uFF85 \uFF76\uFF9E", "\u30AB\u30BF\u30AB\u30CA \u30AC", "\uFF76\uFF80\uFF76\uFF85 \uFF76\uFF9E"},
    Case{"VoicedKanaAndItsCombiningMark", "\u30AC \u304C", "\u30AB\u3099", "[\u30AC] \u304C"},
    Case{"NativeDigitsAreNotAsciiDigits", "\u0663\u0664 \u0969 \uFF13", "34 3", "\u0663\u0664 \u0969 \uFF13"},
    Case{"RomanNumeralIsNotLetters", "\u2163", "iv", "\u2163"},
    Case{"DotlessIIsNotI", "\u0131", "I", "\u0131"},
    Case{"SharpSIsNotTwoLetters", "stra\u00DFe", "strasse", "stra\u00DFe"}
), [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

TEST(TextHighlighter, ReturnsByteOffsets)
{
    // "ä" takes two bytes, so "b" starts at byte 2.
    const auto ranges = TextHighlighter::highlightRanges("\u00E4b", "B");
    // The query B matches the lowercase b, and the end 3 is exclusive, one past its single byte.
    EXPECT_EQ(ranges, (std::vector<TextRange>{{2, 3}}));
}

} // namespace
