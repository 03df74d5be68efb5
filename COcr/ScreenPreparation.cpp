// Text is whatever differs from the paper it lies on (ScreenPaper.h), in
// either direction. Rules are runs of ink far longer than any stroke of a
// letter and one or two pixels thick.
#include "ScreenPreparation.h"

#include "ScreenPaper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kastorel::cocr {

namespace {

// The strongest ink is sought in tiles of this side and the tiles around.
constexpr int kTile = 16;
// The strongest difference around a tile is drawn as full ink, and the
// others in proportion, so that the soft edges of small letters keep their
// shades and dim text (grey on grey) is drawn darker, by at most this much:
// stretched further, the faint grid of a spreadsheet turns as dark as text.
constexpr int kMostInkGainQ16 = 2 << 16;
// Pixels this close in grey to their paper are paper too: the faintest
// shades of anti-aliasing, a white field on a light grey dialog.
constexpr int kSameArea = 20;
// An ink-on-white pixel darker than this may belong to a rule: the faint
// grid of a spreadsheet and the light borders of input fields are rules
// too, and the recogniser reads them as letters beside text (enlarged
// small text most).
constexpr std::uint8_t kInk = 230;
// No letter of screen text has a horizontal stroke this long...
constexpr int kLongestStroke = 60;
// ...or a vertical stroke this long that is also this thin.
constexpr int kTallestStem = 30;
constexpr int kThinnest = 3;
// A box (an input field, a button) is at least this tall, and its corners
// are rounded off by at most this radius.
constexpr int kShortestBoxSide = 12;
constexpr int kCornerRadius = 6;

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
    // How far each pixel stands from its paper (nothing, for paper itself),
    // where pixels this close to it count as paper too.
    const Paper paper = paperOf(image);
    std::vector<std::uint8_t> difference(image.pixels.size());
    for (std::size_t i = 0; i < difference.size(); ++i) {
        const int distance = std::abs(image.pixels[i] - paper.grey[i]);
        difference[i] = static_cast<std::uint8_t>(paper.isPaper[i] || distance < kSameArea ? 0 : distance);
    }

    const int columns = (image.width + kTile - 1) / kTile;
    const int rows = (image.height + kTile - 1) / kTile;
    std::vector<int> strongestOfTile(static_cast<std::size_t>(columns) * rows, 0);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = &difference[static_cast<std::size_t>(y) * image.width];
        int* strongest = &strongestOfTile[static_cast<std::size_t>(y / kTile) * columns];
        for (int column = 0; column < columns; ++column) {
            const int left = column * kTile, right = std::min(left + kTile, image.width);
            strongest[column] = std::max<int>(strongest[column], *std::max_element(row + left, row + right));
        }
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // A letter's strongest stroke may fall in the tile beside it.
            int strongest = 0;
            for (int r = std::max(0, row - 1); r <= std::min(rows - 1, row + 1); ++r) {
                for (int c = std::max(0, column - 1); c <= std::min(columns - 1, column + 1); ++c)
                    strongest = std::max(strongest, strongestOfTile[static_cast<std::size_t>(r) * columns + c]);
            }
            const int gainQ16 = strongest < kSameArea ? 1 << 16 : std::min(kMostInkGainQ16, (255 << 16) / strongest);
            const int left = column * kTile, top = row * kTile;
            const int right = std::min(left + kTile, image.width);
            const int bottom = std::min(top + kTile, image.height);
            for (int y = top; y < bottom; ++y) {
                const std::size_t start = static_cast<std::size_t>(y) * image.width;
                for (int x = left; x < right; ++x) {
                    const int ink = std::min(255, (difference[start + x] * gainQ16 + (1 << 15)) >> 16);
                    image.pixels[start + x] = static_cast<std::uint8_t>(255 - ink);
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
    // A horizontal rule at (x, y), or where a rounded corner from there
    // meets one: up to its radius further along `direction` (-1 up, 1
    // down) and to either side.
    const auto horizontalNear = [&](int x, int y, int direction) {
        for (int step = 0; step <= kCornerRadius; ++step) {
            const int row = y + direction * step;
            if (row < 0 || row >= image.height)
                break;
            for (int column = std::max(0, x - kCornerRadius); column <= std::min(image.width - 1, x + kCornerRadius);
                 ++column) {
                if (horizontal[row * width + column])
                    return true;
            }
        }
        return false;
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
            // however short the box is, or to within a rounded corner of it.
            const bool boxSide = end - y >= kShortestBoxSide && horizontalNear(x, y, -1)
                && horizontalNear(x, end - 1, 1);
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
