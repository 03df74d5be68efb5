// The paper under each pixel: text beside a window's edge on a dark
// desktop, beside a block cursor or inside a selected line keeps the paper
// it is written on, and letters are never paper themselves.
#include "ScreenPaper.h"
#include "ScreenPreparation.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace kastorel::cocr;

namespace {

struct Patch {
    int left, top, right, bottom; // inclusive
    std::uint8_t grey;
};

GreyImage painted(int width, int height, std::uint8_t background, std::initializer_list<Patch> patches)
{
    GreyImage image { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, background) };
    for (const Patch& patch : patches) {
        for (int y = patch.top; y <= patch.bottom; ++y) {
            for (int x = patch.left; x <= patch.right; ++x)
                image.at(x, y) = patch.grey;
        }
    }
    return image;
}

std::uint8_t paperAt(const Paper& paper, const GreyImage& image, int x, int y)
{
    return paper.grey[static_cast<std::size_t>(y) * image.width + x];
}

} // namespace

TEST(ScreenPaper, AFirstLetterBesideAWindowsEdgeOnADarkDesktopKeepsItsWhitePaper)
{
    // The desktop fills most of the 16 px tile that holds the window's
    // left edge, its one-pixel border and the first stroke of a letter two
    // pixels inside it.
    GreyImage image = painted(96, 64, 51, { { 28, 0, 28, 63, 150 }, { 29, 0, 95, 63, 255 }, { 31, 20, 32, 35, 0 } });
    const Paper paper = paperOf(image);
    EXPECT_EQ(paperAt(paper, image, 31, 25), 255);
    EXPECT_EQ(paperAt(paper, image, 10, 25), 51);

    inkOnWhite(image);
    EXPECT_EQ(image.at(31, 25), 0);
    EXPECT_EQ(image.at(30, 25), 255); // no dark bar along the window's edge
    EXPECT_EQ(image.at(20, 25), 255);
    EXPECT_EQ(image.at(60, 25), 255);
}

TEST(ScreenPaper, ALetterBesideABlockCursorKeepsItsPaperAndTheCursorIsPaper)
{
    // Cursors of a 6x13 bitmap font and of 11 pt text, each filling most
    // of a tile that also holds the stroke of a letter.
    for (const auto& [cursorWidth, cursorHeight] : { std::pair { 6, 13 }, { 9, 17 } }) {
        GreyImage image = painted(64, 64, 255,
            { { 16, 16, 16 + cursorWidth - 1, 16 + cursorHeight - 1, 0 }, { 26, 18, 27, 29, 0 } });
        inkOnWhite(image);
        EXPECT_EQ(image.at(26, 24), 0) << cursorWidth;
        EXPECT_EQ(image.at(24, 24), 255) << cursorWidth;
        EXPECT_EQ(image.at(18, 20), 255) << cursorWidth;
    }
}

TEST(ScreenPaper, ASelectedLineNoThickerThanTheGapsOfItsLettersIsPaper)
{
    // A highlight 15 rows tall crossed every 6 px by a light stroke 13 rows
    // tall, so that no square of 7 is flat anywhere in it.
    GreyImage image = painted(240, 40, 255, { { 10, 10, 229, 24, 90 } });
    for (int x = 14; x < 226; x += 6) {
        for (int y = 11; y <= 23; ++y) {
            image.at(x, y) = 250;
            image.at(x + 1, y) = 250;
        }
    }
    const Paper paper = paperOf(image);
    EXPECT_TRUE(paper.isPaper[static_cast<std::size_t>(10) * image.width + 12]);
    EXPECT_EQ(paperAt(paper, image, 14, 15), 90);

    inkOnWhite(image);
    EXPECT_EQ(image.at(12, 15), 255);
    EXPECT_EQ(image.at(14, 15), 0);
}

TEST(ScreenPaper, StrokesOfBoldHeadingsAreNoPaper)
{
    // The stem and the bar of a bold 32 px T, and a slender bold l.
    const GreyImage image
        = painted(96, 64, 255, { { 10, 10, 29, 14, 0 }, { 17, 10, 21, 33, 0 }, { 50, 6, 54, 33, 0 } });
    const Paper paper = paperOf(image);
    for (const auto& [x, y] : { std::pair { 12, 12 }, { 19, 25 }, { 52, 20 } }) {
        EXPECT_FALSE(paper.isPaper[static_cast<std::size_t>(y) * image.width + x]) << x << "," << y;
        EXPECT_EQ(paperAt(paper, image, x, y), 255) << x << "," << y;
    }
}

TEST(ScreenPaper, FarFromAnyFlatAreaTheTilesMostCommonGreyIsThePaper)
{
    // A dithered texture of two greys, 2 to 1: nowhere flat.
    GreyImage image = painted(64, 64, 0, {});
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            image.at(x, y) = (x + y) % 3 == 0 ? 40 : 200;
    }
    const Paper paper = paperOf(image);
    EXPECT_EQ(paperAt(paper, image, 32, 32), 200);
}
