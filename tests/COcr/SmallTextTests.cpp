// Small text drawn without soft edges (a bitmap font) is measured by its
// lines and read enlarged; text of the usual size, and small text with soft
// edges, is read as it is.
#include "SmallText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kastorel::cocr;

namespace {

// `lines` lines whose ink spans `inkRows` rows, `pitch` rows apart, on
// white; with soft edges, each stroke has a shaded column on either side.
GreyImage linesOfText(int lines, int inkRows, int pitch, bool softEdges = false)
{
    GreyImage image { 200, lines * pitch + 4, {} };
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 255);
    for (int line = 0; line < lines; ++line) {
        for (int y = 2 + line * pitch; y < 2 + line * pitch + inkRows; ++y) {
            for (int x = 10; x < 190; x += 4) {
                image.at(x, y) = 0;
                if (softEdges)
                    image.at(x - 1, y) = image.at(x + 1, y) = 128;
            }
        }
    }
    return image;
}

} // namespace

TEST(SmallText, LinesOfABitmapTerminalFontAreEnlargedAndUsualTextIsNot)
{
    struct Case {
        int inkRows, pitch;
        bool enlarged;
    };
    // A line of small letters alone (6 rows) is enlarged no more than twice.
    for (const Case& c : { Case { 11, 13, true }, Case { 9, 12, true }, Case { 6, 9, true }, Case { 15, 19, false },
             Case { 22, 28, false } }) {
        const GreyImage image = linesOfText(5, c.inkRows, c.pitch);
        const double scale = smallTextScale(image.pixels.data(), image.width, image.height);
        EXPECT_EQ(scale > 1, c.enlarged) << c.inkRows;
        if (c.enlarged) {
            EXPECT_GE(c.inkRows * scale, std::min(18, 2 * c.inkRows)) << c.inkRows;
            EXPECT_LE(scale, 2.0) << c.inkRows;
        }
    }
}

TEST(SmallText, SmallTextWithSoftEdgesIsReadAtItsOwnSize)
{
    const GreyImage image = linesOfText(5, 10, 13, true);
    EXPECT_EQ(smallTextScale(image.pixels.data(), image.width, image.height), 1.0);
}

TEST(SmallText, RowsWithoutTextAreReadAsTheyAre)
{
    GreyImage blank { 50, 30, std::vector<std::uint8_t>(50 * 30, 255) };
    EXPECT_EQ(smallTextScale(blank.pixels.data(), blank.width, blank.height), 1.0);
}

TEST(SmallText, EnlargingKeepsPaperWhiteAndSolidInkDark)
{
    GreyImage image { 40, 20, std::vector<std::uint8_t>(40 * 20, 255) };
    for (int y = 5; y < 15; ++y) {
        for (int x = 10; x < 20; ++x)
            image.at(x, y) = 0;
    }
    const GreyImage larger = enlarged(image.pixels.data(), image.width, image.height, 2.0);
    ASSERT_EQ(larger.width, 80);
    ASSERT_EQ(larger.height, 40);
    EXPECT_EQ(larger.at(2, 2), 255);
    EXPECT_EQ(larger.at(70, 35), 255);
    EXPECT_EQ(larger.at(30, 20), 0);
    EXPECT_GT(larger.at(19, 20), 0); // the edge is softened
    EXPECT_LT(larger.at(19, 20), 255);
}
