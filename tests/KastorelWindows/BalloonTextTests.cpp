// Fitting a message into a balloon's fixed text field: short texts pass as
// they are; a long one keeps its start and its end around "…", within the
// limit, and never holds half of a surrogate pair.
#include "Tray/BalloonText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kastorel;

namespace {

std::string shown(const std::u16string& text)
{
    std::string units;
    for (char16_t unit : text)
        units += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "<" + std::to_string(int(unit)) + ">";
    return units;
}

bool wellFormed(const std::u16string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(BalloonText, ShortensOnlyWhatIsTooLongAndNeverHalvesAPair)
{
    // U+1F600 is the pair D83D DE00.
    struct Case {
        std::u16string text;
        std::size_t mostUnits;
        std::u16string fitted;
    };
    for (const Case& c : {
             Case { u"", 9, u"" },
             Case { u"short", 9, u"short" },
             Case { u"abcdefghi", 9, u"abcdefghi" },
             Case { u"abcdefghij", 9, u"abcd\u2026ghij" },
             Case { u"abcdefghijk", 10, u"abcde\u2026hijk" },
             // A pair across the cut of the start, then across the cut of
             // the end: it goes whole.
             Case { u"abc\U0001F600defghij", 9, u"abc\u2026ghij" },
             Case { u"abcdefg\U0001F600hij", 9, u"abcd\u2026hij" },
             // Pairs that fit on either side stay.
             Case { u"ab\U0001F600cdefgh\U0001F600ij", 11, u"ab\U0001F600c\u2026h\U0001F600ij" },
             Case { u"abcdefghij", 1, u"\u2026" },
             Case { u"abcdefghij", 0, u"" },
         }) {
        const std::u16string fitted = shortenedToFit(c.text, c.mostUnits);
        EXPECT_EQ(fitted, c.fitted) << shown(c.text) << " in " << c.mostUnits << " gave " << shown(fitted);
    }
}

TEST(BalloonText, ALongMessageKeepsWhatHappenedAndWhatFollows)
{
    const std::u16string start = u"Kastorel cannot open its capture store ";
    const std::u16string end = u" This run's captures are kept in memory only and will be lost when Kastorel ends.";
    // A long path of pairs, so that the cuts meet pairs whatever they are.
    std::u16string path = u"C:\\Users\\";
    for (int i = 0; i < 120; ++i)
        path += u"\U0001F4C1";
    const std::u16string message = start + path + u" (unable to open database file)." + end;

    const std::u16string fitted = shortenedToFit(message, 255);
    EXPECT_LE(fitted.size(), 255u);
    EXPECT_GE(fitted.size(), 254u);
    EXPECT_TRUE(wellFormed(fitted)) << shown(fitted);
    EXPECT_TRUE(fitted.starts_with(start)) << shown(fitted);
    EXPECT_TRUE(fitted.ends_with(end)) << shown(fitted);
    EXPECT_EQ(std::ranges::count(fitted, u'\u2026'), 1);
    // Everything around the ellipsis is the message's own start and end.
    const std::size_t cut = fitted.find(u'\u2026');
    EXPECT_TRUE(message.starts_with(fitted.substr(0, cut)));
    EXPECT_TRUE(message.ends_with(fitted.substr(cut + 1)));
}
