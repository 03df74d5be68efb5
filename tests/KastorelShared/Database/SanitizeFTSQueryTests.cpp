// Cleaning a user's query into FTS5 strings.
#include "Database/DatabaseManager.h"

#include <gtest/gtest.h>

namespace kastorel {
namespace {

// Each case gives the name gtest shows for it, the raw query, and the expected result, where
// nullopt means no word is left to search for.
struct QueryCase {
    const char* name;
    std::string query;
    std::optional<std::string> expected;
};

class SanitizeFTSQueryTest : public ::testing::TestWithParam<QueryCase> { };

TEST_P(SanitizeFTSQueryTest, GivesTheExpectedExpression)
{
    // sanitizeFTSQuery is called as a static member, and std::optional is compared whole, so a
    // nullopt result against an expected string fails, and so does the reverse.
    EXPECT_EQ(DatabaseManager::sanitizeFTSQuery(GetParam().query), GetParam().expected);
}

// The cases together pin the rule. Space, tab, NUL, U+3000, U+00A0 and U+2009 split words.
// Operator characters and double quotes are deleted without splitting, so "disk-full" becomes one
// word. Each word left is put in double quotes, and words are joined by one space. Line feed,
// carriage return and U+2028 stay inside a word, as do single quotes, duplicates and bytes that
// are not UTF-8.
INSTANTIATE_TEST_SUITE_P(Queries, SanitizeFTSQueryTest,
    ::testing::Values(
        QueryCase{"SpacesAroundAndBetween", " disk  full ", R"("disk" "full")"},
        QueryCase{"OperatorsDeleted", "error: (disk-full)", R"("error" "diskfull")"},
        QueryCase{"EveryOperatorCharacter", "a\"*()+^-:{}!b", R"("ab")"},
        QueryCase{"OnlySeparators", " \t \u3000\u00a0", std::nullopt},
        QueryCase{"OnlyOperators", "(*)", std::nullopt},
        QueryCase{"Empty", "", std::nullopt},
        QueryCase{"LineFeedDoesNotSplit", "foo\nbar", "\"foo\nbar\""},
        QueryCase{"CarriageReturnDoesNotSplit", "foo\rbar", "\"foo\rbar\""},
        QueryCase{"TabSplits", "foo\tbar", R"("foo" "bar")"},
        QueryCase{"IdeographicSpaceSplits", "foo\u3000bar", R"("foo" "bar")"},
        QueryCase{"NoBreakSpaceSplits", "foo\u00a0bar", R"("foo" "bar")"},
        QueryCase{"ThinSpaceSplits", "foo\u2009bar", R"("foo" "bar")"},
        QueryCase{"NulSplits", std::string("foo\0bar", 7), R"("foo" "bar")"},
        QueryCase{"NulAloneIsNoWord", std::string("\0", 1), std::nullopt},
        QueryCase{"LineSeparatorDoesNotSplit", "foo\u2028bar", "\"foo\u2028bar\""},
        QueryCase{"UsersQuotesDeleted", R"("disk full")", R"("disk" "full")"},
        QueryCase{"ShortWordsAndDuplicatesStay", "a ab a", R"("a" "ab" "a")"},
        QueryCase{"SingleQuotesStay", "it's", R"("it's")"},
        QueryCase{"NonASCIIWords", "Größe café", R"("Größe" "café")"},
        QueryCase{"BytesThatAreNotUTF8Stay", "ab\xff\xfe", "\"ab\xff\xfe\""}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kastorel
