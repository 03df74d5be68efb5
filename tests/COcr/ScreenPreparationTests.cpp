// How a frame is prepared for the recogniser: text of either polarity comes
// out as dark ink on white, and ruling lines go while letters stay.
#include "ScreenPreparation.h"

#include <gtest/gtest.h>

using namespace kastorel::cocr;

namespace {

GreyImage filled(int width, int height, std::uint8_t grey)
{
    return { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, grey) };
}

void paint(GreyImage& image, int left, int top, int right, int bottom, std::uint8_t grey)
{
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x)
            image.at(x, y) = grey;
    }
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
    GreyImage image = filled(96, 64, 255);
    paint(image, 0, 0, 47, 31, 30);
    paint(image, 10, 10, 13, 13, 230);
    paint(image, 60, 10, 63, 13, 20);
    paint(image, 0, 32, 95, 63, 240);
    paint(image, 48, 48, 95, 63, 255);
    inkOnWhite(image);
    EXPECT_EQ(image.at(2, 2), 255);
    EXPECT_EQ(image.at(11, 11), 0);
    EXPECT_EQ(image.at(80, 2), 255);
    EXPECT_EQ(image.at(61, 11), 0);
    EXPECT_EQ(image.at(20, 40), 255);
    EXPECT_EQ(image.at(60, 56), 255);
}

TEST(ScreenPreparation, RulesAndBoxSidesAreErasedAndLettersKept)
{
    GreyImage image = filled(240, 120, 255);
    // A table: two horizontal rules and three vertical ones crossing them,
    // the cells shorter than the tallest letter.
    paint(image, 10, 10, 200, 10, 0);
    paint(image, 10, 30, 200, 30, 0);
    paint(image, 10, 50, 200, 50, 0);
    for (int x : { 10, 100, 200 })
        paint(image, x, 10, x, 50, 0);
    // An input box 20 px tall.
    paint(image, 20, 70, 140, 70, 0);
    paint(image, 20, 90, 140, 90, 0);
    paint(image, 20, 70, 20, 90, 0);
    paint(image, 140, 70, 140, 90, 0);
    // Letters: a thin stem, a crossbar, and the thick stem of a large one.
    paint(image, 160, 70, 161, 85, 0);
    paint(image, 170, 80, 200, 81, 0);
    paint(image, 210, 60, 214, 110, 0);
    eraseRules(image);
    for (const auto& [x, y] : { std::pair { 50, 10 }, { 50, 30 }, { 100, 20 }, { 100, 30 }, { 10, 40 }, { 200, 45 },
             { 60, 70 }, { 60, 90 }, { 20, 80 }, { 140, 75 } })
        EXPECT_EQ(image.at(x, y), 255) << x << "," << y;
    for (const auto& [x, y] : { std::pair { 160, 75 }, { 161, 85 }, { 185, 80 }, { 212, 100 } })
        EXPECT_EQ(image.at(x, y), 0) << x << "," << y;
}

TEST(ScreenPreparation, ResizingScalesBothSides)
{
    const GreyImage image = filled(40, 20, 128);
    const GreyImage larger = resized(image, 1.25);
    EXPECT_EQ(larger.width, 50);
    EXPECT_EQ(larger.height, 25);
    EXPECT_EQ(larger.pixels.size(), 50u * 25u);
    EXPECT_EQ(larger.at(49, 24), 128);
}
