// Canonical equivalence on its own: the normal forms meet, compatibility
// forms and letter case do not, and broken UTF-8 compares as bytes; the
// canonical form as a key agrees with the comparison.
#include "CanonicalEquivalence.h"

#include <gtest/gtest.h>

using kastorel::canonicalForm;
using kastorel::canonicallyEquivalent;

TEST(CanonicalEquivalence, MatchesOnlyTheSameTextInAnyCanonicalForm)
{
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equivalent;
    };
    const Case cases[] = {
        { "", "", true },
        { "abc", "abc", true },
        { "abc", "abd", false },
        { "abc", "ab", false },
        { "abc", "ABC", false },
        // Precomposed, decomposed, and with the two marks in either order.
        { "\u1e69", "s\u0323\u0307", true },
        { "s\u0307\u0323", "s\u0323\u0307", true },
        { "\u00c5", "\u212b", true },
        { "\u00c5", "A\u030a", true },
        { "\u00c5", "A", false },
        { "\ufb01", "fi", false },
        { "\u00bd", "1\u20442", false },
        { std::string_view("a\0b", 3), std::string_view("a\0b", 3), true },
        { std::string_view("a\0b", 3), "a", false },
        { "\xc3", "\xc3", true },
        { "\xc3", "\xc4", false },
        { "\xed\xa0\x80", "\xef\xbf\xbd", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.a) + " | " + std::string(test.b));
        EXPECT_EQ(canonicallyEquivalent(test.a, test.b), test.equivalent);
        EXPECT_EQ(canonicallyEquivalent(test.b, test.a), test.equivalent);
        EXPECT_EQ(canonicalForm(test.a) == canonicalForm(test.b), test.equivalent);
    }
}
