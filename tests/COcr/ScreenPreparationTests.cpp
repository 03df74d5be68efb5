// How a frame is prepared for the recogniser: text of either polarity comes
// out as dark ink on white, and ruling lines go while letters stay.
#include "ScreenPreparation.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace kastorel::cocr;

namespace {

GreyImage filled(int width, int height, std::uint8_t grey)
{
    return { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, grey) };
}

struct Patch {
    int left, top, right, bottom; // inclusive
    std::uint8_t grey;
};

GreyImage painted(int width, int height, std::initializer_list<Patch> patches)
{
    GreyImage image = filled(width, height, 255);
    for (const Patch& patch : patches) {
        for (int y = patch.top; y <= patch.bottom; ++y) {
            for (int x = patch.left; x <= patch.right; ++x)
                image.at(x, y) = patch.grey;
        }
    }
    return image;
}

} // namespace

TEST(ScreenPreparation, GreyIsTheLuminanceAndSkipsRowPadding)
{
    // Two pixels a row (B, G, R, A) and four bytes of padding.
    const std::vector<std::uint8_t> frame = { 255, 255, 255, 255, 0, 0, 255, 255, 9, 9, 9, 9, //
        0, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 9 };
    const GreyImage grey = greyFromBgra(frame.data(), 2, 2, 12);
    EXPECT_EQ(grey.pixels, (std::vector<std::uint8_t> { 255, 76, 0, 149 }));
}

TEST(ScreenPreparation, TextOfBothPolaritiesBecomesDarkInkOnWhite)
{
    // A dark panel with light text on the left, a light page with dark
    // text on the right, and a white field on a light grey form below.
    GreyImage image = painted(96, 64,
        { { 0, 0, 47, 31, 30 }, { 10, 10, 13, 13, 230 }, { 60, 10, 63, 13, 20 }, { 0, 32, 95, 63, 240 },
            { 48, 48, 95, 63, 255 } });
    inkOnWhite(image);
    EXPECT_EQ(image.at(2, 2), 255);
    EXPECT_EQ(image.at(11, 11), 0);
    EXPECT_EQ(image.at(80, 2), 255);
    EXPECT_EQ(image.at(61, 11), 0);
    EXPECT_EQ(image.at(20, 40), 255);
    EXPECT_EQ(image.at(60, 56), 255);
}

TEST(ScreenPreparation, InkIsDrawnInProportionToTheStrongestAround)
{
    // Left: a stroke on white with a soft edge at half its contrast. Right,
    // far enough away to be its own area: dim text, grey on grey.
    GreyImage image = painted(96, 32,
        { { 4, 4, 5, 20, 55 }, { 6, 4, 6, 20, 155 }, { 48, 0, 95, 31, 128 }, { 70, 8, 71, 20, 188 } });
    inkOnWhite(image);
    EXPECT_EQ(image.at(4, 10), 0);
    EXPECT_NEAR(image.at(6, 10), 127, 1); // the soft edge keeps its shade
    EXPECT_EQ(image.at(20, 10), 255);
    EXPECT_EQ(image.at(70, 10), 255 - 2 * 60); // dim text at twice its contrast, no more
    EXPECT_EQ(image.at(90, 28), 255);
}

TEST(ScreenPreparation, RulesAndBoxSidesAreErasedAndLettersKept)
{
    GreyImage image = painted(240, 120,
        {
            // A table: three horizontal rules and three vertical ones
            // crossing them, the cells shorter than the tallest letter.
            { 10, 10, 200, 10, 0 }, { 10, 30, 200, 30, 0 }, { 10, 50, 200, 50, 0 }, //
            { 10, 10, 10, 50, 0 }, { 100, 10, 100, 50, 0 }, { 200, 10, 200, 50, 0 },
            // An input box 20 px tall.
            { 20, 70, 140, 70, 0 }, { 20, 90, 140, 90, 0 }, { 20, 70, 20, 90, 0 }, { 140, 70, 140, 90, 0 },
            // Letters: a thin stem, a crossbar, and the thick stem of a large one.
            { 160, 70, 161, 85, 0 }, { 170, 80, 200, 81, 0 }, { 210, 60, 214, 110, 0 } //
        });
    eraseRules(image);
    for (const auto& [x, y] : { std::pair { 50, 10 }, { 50, 30 }, { 100, 20 }, { 100, 30 }, { 10, 40 }, { 200, 45 },
             { 60, 70 }, { 60, 90 }, { 20, 80 }, { 140, 75 } })
        EXPECT_EQ(image.at(x, y), 255) << x << "," << y;
    for (const auto& [x, y] : { std::pair { 160, 75 }, { 161, 85 }, { 185, 80 }, { 212, 100 } })
        EXPECT_EQ(image.at(x, y), 0) << x << "," << y;
}

TEST(ScreenPreparation, FaintRulesAndTheSidesOfRoundedBoxesAreErased)
{
    for (const std::uint8_t grey : { std::uint8_t { 0 }, std::uint8_t { 200 } }) {
        GreyImage image = painted(240, 80,
            {
                // An entry box 34 px tall whose corners are rounded off by
                // 5 px: its sides stop short of its top and bottom rules.
                { 25, 10, 135, 10, grey }, { 25, 43, 135, 43, grey }, { 20, 15, 20, 38, grey },
                { 140, 15, 140, 38, grey },
                // A letter beside it: a stem as tall as the box's side.
                { 160, 15, 161, 38, 0 } //
            });
        eraseRules(image);
        for (const auto& [x, y] : { std::pair { 60, 10 }, { 60, 43 }, { 20, 20 }, { 140, 30 } })
            EXPECT_EQ(image.at(x, y), 255) << int(grey) << ": " << x << "," << y;
        EXPECT_EQ(image.at(160, 25), 0) << int(grey);
    }
}
