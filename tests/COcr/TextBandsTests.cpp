// How a prepared frame is cut into bands of text rows, and how the text of
// bands already read is kept and found again.
#include "RecognisedBands.h"
#include "TextBands.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace kastorel::cocr;

namespace {

// A white image 200 px wide with ink on the rows [first, last) of each run.
GreyImage inkedRows(int height, std::initializer_list<std::pair<int, int>> runs)
{
    GreyImage image { 200, height, std::vector<std::uint8_t>(static_cast<std::size_t>(200) * height, 255) };
    for (const auto& [first, last] : runs) {
        for (int y = first; y < last; ++y)
            image.at(50 + y % 7, y) = 0;
    }
    return image;
}

} // namespace

TEST(TextBands, AreCutAtBlankStretchesOnceTheyHoldAFewLines)
{
    struct Case {
        const char* name;
        GreyImage image;
        std::vector<TextBand> bands;
    };
    const Case cases[] = {
        { "no ink", inkedRows(100, {}), {} },
        { "two tall blocks apart", inkedRows(200, { { 20, 80 }, { 100, 160 } }), { { 16, 84 }, { 96, 164 } } },
        { "blocks closer than eight rows", inkedRows(200, { { 20, 80 }, { 87, 150 } }), { { 16, 154 } } },
        { "short lines stay together until the band is tall enough",
            inkedRows(200, { { 10, 22 }, { 32, 44 }, { 54, 66 }, { 90, 102 } }), { { 6, 70 }, { 86, 106 } } },
        { "margins end at the image's edges", inkedRows(60, { { 1, 59 } }), { { 0, 60 } } },
        { "a short gap inside a tall band", inkedRows(120, { { 10, 55 }, { 60, 70 }, { 95, 110 } }),
            { { 6, 74 }, { 91, 114 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textBands(c.image), c.bands);
    }
}

TEST(RecognisedBands, FindsATextOnlyForTheSamePixelsWidthAndEngine)
{
    RecognisedBands bands;
    const std::vector<std::uint8_t> pixels = { 1, 2, 3, 4, 5, 6 };
    bands.remember(pixels, 3, 1, "Restore the backup");
    EXPECT_EQ(bands.find(pixels, 3, 1), "Restore the backup");
    std::vector<std::uint8_t> changed = pixels;
    changed[4] = 7;
    EXPECT_EQ(bands.find(changed, 3, 1), std::nullopt);
    EXPECT_EQ(bands.find(pixels, 2, 1), std::nullopt);
    EXPECT_EQ(bands.find(pixels, 3, 2), std::nullopt);
    EXPECT_EQ(bands.bandsFound(), 1u);
}

TEST(RecognisedBands, ForgetsBandsNotMetInRecentFrames)
{
    RecognisedBands bands;
    const std::vector<std::uint8_t> kept(64, 1), dropped(64, 2);
    bands.remember(kept, 8, 1, "kept");
    bands.remember(dropped, 8, 1, "dropped");
    for (std::uint64_t frame = 0; frame < RecognisedBands::kFramesRemembered + 2; ++frame) {
        EXPECT_EQ(bands.find(kept, 8, 1), "kept");
        bands.finishFrame();
    }
    EXPECT_EQ(bands.find(dropped, 8, 1), std::nullopt);
    EXPECT_EQ(bands.bandsKept(), 1u);
}

TEST(RecognisedBands, KeepsNoMoreThanItsNumberOfBandsDroppingTheLeastRecentlyMet)
{
    RecognisedBands bands;
    const auto pixelsOf = [](std::size_t index) {
        std::vector<std::uint8_t> pixels(16);
        for (std::size_t byte = 0; byte < sizeof index; ++byte)
            pixels[byte] = static_cast<std::uint8_t>(index >> (8 * byte));
        return pixels;
    };
    for (std::size_t i = 0; i < RecognisedBands::kMostBands; ++i)
        bands.remember(pixelsOf(i), 4, 1, std::to_string(i));
    EXPECT_EQ(bands.find(pixelsOf(0), 4, 1), "0"); // now the most recently met
    bands.remember(pixelsOf(RecognisedBands::kMostBands), 4, 1, "new");
    EXPECT_EQ(bands.bandsKept(), RecognisedBands::kMostBands);
    EXPECT_EQ(bands.find(pixelsOf(1), 4, 1), std::nullopt);
    EXPECT_EQ(bands.find(pixelsOf(0), 4, 1), "0");
    EXPECT_EQ(bands.find(pixelsOf(RecognisedBands::kMostBands), 4, 1), "new");
}
