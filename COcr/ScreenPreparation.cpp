// Screens are made of flat areas of colour with text on them, so the
// background of a small tile is its most common grey; text is whatever
// differs from it, in either direction. Rules are runs of ink far longer
// than any stroke of a letter and one or two pixels thick.
#include "ScreenPreparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace kastorel::cocr {

namespace {

// Small enough that a tile seldom spans two areas of colour, large enough
// that the background outnumbers the ink of 12-30 px text in it.
constexpr int kTile = 16;
// The strongest difference around a tile is drawn as full ink, and the
// others in proportion, so that the soft edges of small letters keep their
// shades and dim text (grey on grey) is drawn darker, by at most this much:
// stretched further, the faint grid of a spreadsheet turns as dark as text.
constexpr int kMostInkGainQ16 = 2 << 16;
// Areas this close in grey to their tile's background are background too:
// a white field on a light grey dialog, the stripes of a list.
constexpr int kSameArea = 20;
// An ink-on-white pixel darker than this is ink.
constexpr std::uint8_t kInk = 160;
// No letter of screen text has a horizontal stroke this long...
constexpr int kLongestStroke = 60;
// ...or a vertical stroke this long that is also this thin.
constexpr int kTallestStem = 30;
constexpr int kThinnest = 3;
// A box (an input field, a button) is at least this tall.
constexpr int kShortestBoxSide = 12;

// A tile's background (its most common grey) and how far its pixels stand
// from it at most.
struct TileTone {
    int background = 255;
    int strongest = 0;
};

TileTone toneOf(const GreyImage& image, int left, int top)
{
    std::array<int, 256> counts {};
    const int right = std::min(left + kTile, image.width);
    const int bottom = std::min(top + kTile, image.height);
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * image.width];
        for (int x = left; x < right; ++x)
            ++counts[row[x]];
    }
    TileTone tone;
    tone.background = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    const auto darkest = std::find_if(counts.begin(), counts.end(), [](int count) { return count > 0; });
    const auto lightest = std::find_if(counts.rbegin(), counts.rend(), [](int count) { return count > 0; });
    tone.strongest = std::max(tone.background - static_cast<int>(darkest - counts.begin()),
        static_cast<int>(counts.rend() - lightest) - 1 - tone.background);
    return tone;
}

bool isInk(const GreyImage& image, int x, int y)
{
    return image.at(x, y) < kInk;
}

} // namespace

GreyImage greyFromBgra(const std::uint8_t* data, int width, int height, std::int32_t bytesPerRow)
{
    GreyImage grey { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height) };
    std::uint8_t* out = grey.pixels.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* pixel = data + static_cast<std::int64_t>(y) * bytesPerRow;
        for (int x = 0; x < width; ++x, pixel += 4)
            *out++ = static_cast<std::uint8_t>((77 * pixel[2] + 150 * pixel[1] + 29 * pixel[0]) >> 8);
    }
    return grey;
}

void inkOnWhite(GreyImage& image)
{
    const int columns = (image.width + kTile - 1) / kTile;
    const int rows = (image.height + kTile - 1) / kTile;
    std::vector<TileTone> tones(static_cast<std::size_t>(columns) * rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            tones[static_cast<std::size_t>(row) * columns + column] = toneOf(image, column * kTile, row * kTile);
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // A letter's strongest stroke may fall in the tile beside it.
            int strongest = 0;
            for (int r = std::max(0, row - 1); r <= std::min(rows - 1, row + 1); ++r) {
                for (int c = std::max(0, column - 1); c <= std::min(columns - 1, column + 1); ++c)
                    strongest = std::max(strongest, tones[static_cast<std::size_t>(r) * columns + c].strongest);
            }
            const int gainQ16 = strongest < kSameArea ? 1 << 16 : std::min(kMostInkGainQ16, (255 << 16) / strongest);
            const int background = tones[static_cast<std::size_t>(row) * columns + column].background;
            const int left = column * kTile, top = row * kTile;
            const int right = std::min(left + kTile, image.width);
            const int bottom = std::min(top + kTile, image.height);
            for (int y = top; y < bottom; ++y) {
                std::uint8_t* pixel = &image.pixels[static_cast<std::size_t>(y) * image.width];
                for (int x = left; x < right; ++x) {
                    const int difference = std::abs(pixel[x] - background);
                    pixel[x] = difference < kSameArea
                        ? 255
                        : static_cast<std::uint8_t>(255 - std::min(255, (difference * gainQ16 + (1 << 15)) >> 16));
                }
            }
        }
    }
}

void eraseRules(GreyImage& image)
{
    const std::size_t width = static_cast<std::size_t>(image.width);
    // Both kinds of rule are found on the image as it is, and only then
    // erased: a horizontal rule erased first would cut every vertical rule
    // that it crosses into pieces as short as a letter.
    std::vector<std::uint8_t> horizontal(width * image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width;) {
            if (!isInk(image, x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < image.width && isInk(image, end, y))
                ++end;
            if (end - x >= kLongestStroke)
                std::fill_n(&horizontal[y * width + x], end - x, std::uint8_t { 1 });
            x = end;
        }
    }
    // A pixel of a vertical rule is ink with at most a few pixels of ink
    // beside it, not counting the horizontal rules that cross it.
    const auto sideInk = [&](int x, int y) { return isInk(image, x, y) && !horizontal[y * width + x]; };
    const auto onVerticalLine = [&](int x, int y) {
        if (!isInk(image, x, y))
            return false;
        if (horizontal[y * width + x])
            return true;
        int left = x, right = x;
        while (left > 0 && sideInk(left - 1, y) && x - left < kThinnest)
            --left;
        while (right + 1 < image.width && sideInk(right + 1, y) && right - x < kThinnest)
            ++right;
        return right - left + 1 <= kThinnest;
    };
    std::vector<std::uint8_t> vertical(width * image.height, 0);
    for (int x = 0; x < image.width; ++x) {
        for (int y = 0; y < image.height;) {
            if (!onVerticalLine(x, y)) {
                ++y;
                continue;
            }
            int end = y;
            while (end < image.height && onVerticalLine(x, end))
                ++end;
            // The side of a box runs from one horizontal rule to another,
            // however short the box is.
            const bool boxSide = end - y >= kShortestBoxSide && horizontal[y * width + x]
                && horizontal[(end - 1) * width + x];
            if (end - y >= kTallestStem || boxSide) {
                for (int row = y; row < end; ++row)
                    vertical[row * width + x] = 1;
            }
            y = end;
        }
    }
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        if (horizontal[i] || vertical[i])
            image.pixels[i] = 255;
    }
}

} // namespace kastorel::cocr
