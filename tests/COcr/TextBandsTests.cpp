// How a prepared frame is cut into lines and bands of text rows, and how the
// text of lines already read is kept and found again.
#include "RecognisedBands.h"
#include "TextBands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

using namespace kastorel::cocr;

namespace {

// A white image 200 px wide with ink on the rows [first, last) of each run.
GreyImage inkedRows(int height, std::initializer_list<std::pair<int, int>> runs)
{
    // Each inked row gets one black pixel at x = 50 + y % 7, so the ink moves between columns from
    // row to row. A run {20, 80} inks rows 20 to 79; every other row stays white.
    GreyImage image { 200, height, std::vector<std::uint8_t>(static_cast<std::size_t>(200) * height, 255) };
    for (const auto& [first, last] : runs) {
        for (int y = first; y < last; ++y)
            image.at(50 + y % 7, y) = 0;
    }
    return image;
}

} // namespace

// Bands are padded by four rows on each side, clamped to the image, so {20, 80} becomes {16, 84}.
// A 20-row gap splits two tall blocks, but a 7-row gap (80 to 87) does not. Short lines ten rows
// apart stay in one band until it reaches {6, 70}, and the 24-row gap after it then splits. A
// 5-row gap inside a tall band does not split it.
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

// A line is a run of inked rows, and small marks join the nearer line. Dots at 19 to 21 join the
// line below ({19, 29}), and an underscore at row 17 joins the line above ({4, 18}). A mark at 20
// to 22 is 4 rows below one line and 1 row above the next, so it joins the lower one. A rule 14
// and 18 rows from its neighbours stands alone, and two equal 4-row lines stay apart.
TEST(TextLines, AreTheRunsOfInkRowsWithTheirDotsAccentsAndUnderscores)
{
    struct Case {
        const char* name;
        GreyImage image;
        std::vector<TextBand> lines;
    };
    const Case cases[] = {
        { "no ink", inkedRows(100, {}), {} },
        { "lines two blank rows apart", inkedRows(60, { { 4, 16 }, { 18, 30 }, { 33, 45 } }),
            { { 4, 16 }, { 18, 30 }, { 33, 45 } } },
        { "the dots of a line of i's", inkedRows(60, { { 4, 16 }, { 19, 21 }, { 22, 29 } }), { { 4, 16 }, { 19, 29 } } },
        { "an underscore under a line", inkedRows(60, { { 4, 16 }, { 17, 18 }, { 22, 34 } }), { { 4, 18 }, { 22, 34 } } },
        { "a mark between two lines goes to the nearer",
            inkedRows(60, { { 4, 16 }, { 20, 22 }, { 23, 35 } }), { { 4, 16 }, { 20, 35 } } },
        { "a short rule far from the text is a line of its own",
            inkedRows(80, { { 4, 16 }, { 30, 32 }, { 50, 62 } }), { { 4, 16 }, { 30, 32 }, { 50, 62 } } },
        { "marks of marks", inkedRows(60, { { 10, 11 }, { 12, 15 }, { 16, 28 } }), { { 10, 28 } } },
        { "two low lines alike stay apart", inkedRows(60, { { 10, 14 }, { 16, 20 } }), { { 10, 14 }, { 16, 20 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TextBand> lines = textLines(c.image);
        EXPECT_EQ(lines, c.lines);
        const std::vector<TextBand> bands = textBands(c.image);
        // Every line must lie wholly inside one band, so no line is split between bands.
        for (const TextBand& line : lines) {
            EXPECT_TRUE(std::any_of(bands.begin(), bands.end(),
                [&](const TextBand& band) { return band.top <= line.top && line.bottom <= band.bottom; }));
        }
    }
}

TEST(TextLines, TakeTheTextOfTheLinesTheRecogniserFoundOnThem)
{
    // Lines 14 rows tall, 4 blank rows apart.
    const std::vector<TextBand> lines = { { 10, 24 }, { 28, 42 }, { 46, 60 }, { 64, 78 } };
    struct Case {
        const char* name;
        std::size_t first, last;
        std::vector<RecognisedLine> recognised;
        std::vector<LinesText> texts;
    };
    const Case cases[] = {
        { "one found on each", 0, 3, { { 9, 25, "a\n" }, { 27, 43, "b\n" }, { 45, 61, "c\n" } },
            { { 0, 1, "a\n" }, { 1, 2, "b\n" }, { 2, 3, "c\n" } } },
        { "a descender that grazes the next line", 1, 3, { { 28, 47, "b\n" }, { 46, 60, "c\n" } },
            { { 1, 2, "b\n" }, { 2, 3, "c\n" } } },
        { "one found across two lines keeps them together", 0, 4,
            { { 10, 24, "a\n" }, { 28, 60, "b over c\n" }, { 64, 78, "d\n" } },
            { { 0, 1, "a\n" }, { 1, 3, "b over c\n" }, { 3, 4, "d\n" } } },
        { "two found on one line, in the recogniser's order", 0, 2,
            { { 10, 17, "upper\n" }, { 17, 24, "lower\n" }, { 28, 42, "b\n" } },
            { { 0, 1, "upper\nlower\n" }, { 1, 2, "b\n" } } },
        { "nothing found on a line", 0, 3, { { 10, 24, "a\n" }, { 46, 60, "c\n" } },
            { { 0, 1, "a\n" }, { 1, 2, "" }, { 2, 3, "c\n" } } },
        { "found in the margin, given to the nearest line", 2, 4, { { 79, 82, "mark\n" } },
            { { 2, 3, "" }, { 3, 4, "mark\n" } } },
        { "nothing asked about", 2, 2, { { 46, 60, "c\n" } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOfLines(lines, c.first, c.last, c.recognised), c.texts);
    }
}

// A text is found only when the pixels and both numbers given with them match. Changing one byte,
// the second argument or the third each misses. Only the successful find counts toward bandsFound.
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

// A lookup starts at the first line given and takes the longest remembered run. So {a, b, c} gets
// the two-line text covering 2 lines, {a, c} gets "a alone", and a run that does not start with a
// remembered first line ({b, a} or {d, a, b}) finds nothing. The three texts are kept as three
// entries.
TEST(RecognisedBands, FindsLinesReadAsOneOnlyTogetherAndInTheirOrder)
{
    using Digest = RecognisedBands::Digest;
    // A digest of eight bytes all equal to value, so each value gives a distinct line.
    const auto digest = [](std::uint8_t value) { return RecognisedBands::digestOf(std::vector<std::uint8_t>(8, value)); };
    const Digest a = digest(1), b = digest(2), c = digest(3), d = digest(4);
    RecognisedBands bands;
    const auto remember = [&](std::vector<Digest> lines, const char* text) {
        // One way of digesting the lines; remember takes a list of such ways.
        const std::span<const Digest> ways[] = { lines };
        bands.remember(ways, 4, 1, text);
    };
    remember({ a, b }, "a formula over two lines");
    remember({ a }, "a alone");
    remember({ c }, "c");

    struct Case {
        const char* name;
        std::vector<Digest> lines;
        std::optional<std::string> text;
        std::size_t covered;
    };
    const Case cases[] = {
        { "the lines read as one, then more", { a, b, c }, "a formula over two lines", 2 },
        { "the first line without the second", { a, c }, "a alone", 1 },
        { "the first line last", { a }, "a alone", 1 },
        { "the second line first", { b, a }, std::nullopt, 0 },
        { "an unknown line", { d, a, b }, std::nullopt, 0 },
        { "no line", {}, std::nullopt, 0 },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::optional<RecognisedBands::Found> found = bands.find(testCase.lines, 4, 1);
        EXPECT_EQ(found ? std::optional(found->text) : std::nullopt, testCase.text);
        EXPECT_EQ(found ? found->lines : 0, testCase.covered);
    }
    EXPECT_EQ(bands.find(std::vector { a, b }, 4, 2), std::nullopt);
    EXPECT_EQ(bands.bandsKept(), 3u);
}

// Two digestions of the same lines are stored as one entry (kept 1), and either finds it, covering
// 2 lines. Mixing one line of each way finds nothing. After kFramesRemembered + 1 frames with no
// lookup, the entry is gone under both ways.
TEST(RecognisedBands, FindsATextByEachWayItsLinesWereDigestedAndKeepsItOnce)
{
    using Digest = RecognisedBands::Digest;
    const auto digest = [](std::uint8_t value) { return RecognisedBands::digestOf(std::vector<std::uint8_t>(8, value)); };
    const std::vector<Digest> prepared = { digest(1), digest(2) }, unprepared = { digest(3), digest(4) };
    RecognisedBands bands;
    const std::span<const Digest> ways[] = { prepared, unprepared };
    bands.remember(ways, 4, 1, "two lines");
    EXPECT_EQ(bands.bandsKept(), 1u);
    for (const std::vector<Digest>& lines : { prepared, unprepared }) {
        const std::optional<RecognisedBands::Found> found = bands.find(lines, 4, 1);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->text, "two lines");
        EXPECT_EQ(found->lines, 2u);
    }
    EXPECT_EQ(bands.find(std::vector { prepared[0], unprepared[1] }, 4, 1), std::nullopt);
    for (std::uint64_t frame = 0; frame <= RecognisedBands::kFramesRemembered; ++frame)
        bands.finishFrame();
    EXPECT_EQ(bands.bandsKept(), 0u);
    EXPECT_EQ(bands.find(prepared, 4, 1), std::nullopt);
    EXPECT_EQ(bands.find(unprepared, 4, 1), std::nullopt);
}

// A band met in every frame survives kFramesRemembered + 2 frames, while one never looked up is
// forgotten, leaving one kept.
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

// Capacity is kMostBands. Finding band 0 makes it the most recent, so adding one more drops band
// 1, the least recently met, and keeps 0 and the new band.
TEST(RecognisedBands, KeepsNoMoreThanItsNumberOfBandsDroppingTheLeastRecentlyMet)
{
    RecognisedBands bands;
    const auto pixelsOf = [](std::size_t index) {
        std::vector<std::uint8_t> pixels(16);
        // Writes the index's bytes low byte first into the first sizeof index bytes, so each index
        // gives distinct pixels.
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
