// An area of paper grows from a flat pixel over the 4-connected pixels of
// about its grey, and is paper when it holds a square flat throughout that
// is thicker than any stroke of a letter, when it is larger than any
// letter (a selected line's highlight may be no thicker than the gaps
// between its letters, but it is far larger than a letter), or when it is
// a solid block no letter's shape fills: a terminal's block cursor is
// paper, so the letters around it keep theirs.
// Every other pixel takes the nearest paper; taking the nearest area
// rather than the most common colour of a tile keeps the first letters of
// a line beside a window's edge on a dark desktop on their own white page.
#include "ScreenPaper.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kastorel::cocr {

namespace {

// A pixel is flat when its eight neighbours are this close to it in grey
// (a gradient of a title bar or a button is flat too)...
constexpr int kFlatStep = 6;
// ...and a thick area is flat throughout a square of this side, thicker
// than the strokes of bold 32 px headings.
constexpr int kPaperSide = 7;
// A solid block is paper too, however thin, when it fills this much of
// its bounding box, is at least this wide and at most this many times as
// tall as wide: the block cursor of a terminal's 6x13 font (a letter's
// stroke that fills its box, a bold l or I, is far more slender).
constexpr double kSolidBlock = 0.9;
constexpr int kNarrowestBlock = 5;
constexpr int kMostSlenderBlock = 3;
// An area of flat colour this large is paper even when it is thin: larger
// than any letter of a 32 px bold heading.
constexpr std::size_t kLargestLetter = 600;
// Pixels this close in grey to an area's first pixel belong to it.
constexpr int kSameArea = 20;
// Paper further than this (in thirds of a pixel) is not the paper of a
// pixel...
constexpr int kFarthestPaper = 3 * 24;
// ...the most common grey of its tile is: small enough that a tile seldom
// spans two areas of colour, large enough that the background outnumbers
// the ink of text in it.
constexpr int kTile = 16;

int mostCommonGrey(const GreyImage& image, int left, int top)
{
    std::array<int, 256> counts {};
    const int right = std::min(left + kTile, image.width);
    const int bottom = std::min(top + kTile, image.height);
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * image.width];
        for (int x = left; x < right; ++x)
            ++counts[row[x]];
    }
    return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// The least and the greatest of each pixel and its two neighbours along a
// row (the ends repeat the last pixel), in loops the compiler turns into
// vector code.
void rangeAlongRow(const std::uint8_t* in, std::uint8_t* low, std::uint8_t* high, int width)
{
    if (width == 1) {
        low[0] = high[0] = in[0];
        return;
    }
    low[0] = std::min(in[0], in[1]);
    high[0] = std::max(in[0], in[1]);
    for (int x = 1; x + 1 < width; ++x) {
        low[x] = std::min(in[x - 1], std::min(in[x], in[x + 1]));
        high[x] = std::max(in[x - 1], std::max(in[x], in[x + 1]));
    }
    low[width - 1] = std::min(in[width - 2], in[width - 1]);
    high[width - 1] = std::max(in[width - 2], in[width - 1]);
}

// Pixels whose 3x3 neighbourhood spans at most kFlatStep greys.
std::vector<std::uint8_t> flatPixels(const GreyImage& image)
{
    const int width = image.width, height = image.height;
    const std::size_t count = image.pixels.size();
    std::vector<std::uint8_t> rowLow(count), rowHigh(count);
    for (int y = 0; y < height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width;
        rangeAlongRow(&image.pixels[at], &rowLow[at], &rowHigh[at], width);
    }
    std::vector<std::uint8_t> flat(count);
    for (int y = 0; y < height; ++y) {
        const std::size_t above = static_cast<std::size_t>(std::max(0, y - 1)) * width;
        const std::size_t at = static_cast<std::size_t>(y) * width;
        const std::size_t below = static_cast<std::size_t>(std::min(height - 1, y + 1)) * width;
        const std::uint8_t *lowA = &rowLow[above], *lowB = &rowLow[at], *lowC = &rowLow[below];
        const std::uint8_t *highA = &rowHigh[above], *highB = &rowHigh[at], *highC = &rowHigh[below];
        std::uint8_t* out = &flat[at];
        for (int x = 0; x < width; ++x) {
            const std::uint8_t low = std::min(lowB[x], std::min(lowA[x], lowC[x]));
            const std::uint8_t high = std::max(highB[x], std::max(highA[x], highC[x]));
            out[x] = static_cast<std::uint8_t>(high - low) <= kFlatStep;
        }
    }
    return flat;
}

// Where an area is thick enough to be paper: the last pixel, along the row
// and down the column, of each square of kPaperSide that is flat
// throughout.
std::vector<std::uint8_t> thickCores(const std::vector<std::uint8_t>& flat, int width, int height)
{
    std::vector<std::uint8_t> wide(flat.size(), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = &flat[static_cast<std::size_t>(y) * width];
        std::uint8_t* out = &wide[static_cast<std::size_t>(y) * width];
        for (int x = kPaperSide - 1; x < width; ++x) {
            std::uint8_t all = 1;
            for (int i = 0; i < kPaperSide; ++i)
                all &= row[x - i];
            out[x] = all;
        }
    }
    std::vector<std::uint8_t> cores(flat.size(), 0);
    for (int y = kPaperSide - 1; y < height; ++y) {
        std::uint8_t* out = &cores[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            std::uint8_t all = 1;
            for (int i = 0; i < kPaperSide; ++i)
                all &= wide[static_cast<std::size_t>(y - i) * width + x];
            out[x] = all;
        }
    }
    return cores;
}

// Grows the areas of flat colour, a row's span at a time, and marks those
// that are paper.
class AreaFinder {
public:
    AreaFinder(const GreyImage& image, Paper& paper)
        : m_image(image)
        , m_paper(paper)
        , m_flat(flatPixels(image))
        , m_cores(thickCores(m_flat, image.width, image.height))
        , m_seen(image.pixels.size(), 0)
    {
    }

    void findAll()
    {
        for (std::size_t start = 0; start < m_image.pixels.size(); ++start) {
            if (m_flat[start] && !m_seen[start])
                grow(start);
        }
    }

private:
    struct Span {
        int y, left, right; // inclusive
    };

    bool joins(std::size_t at) const { return !m_seen[at] && std::abs(m_image.pixels[at] - m_grey) < kSameArea; }

    void grow(std::size_t start)
    {
        const int width = m_image.width, height = m_image.height;
        m_grey = m_image.pixels[start];
        m_spans.clear();
        std::size_t area = 0;
        bool cored = false;
        int left = width, right = 0, top = height, bottom = 0;
        m_seeds.push_back({ static_cast<int>(start % width), static_cast<int>(start / width) });
        while (!m_seeds.empty()) {
            const auto [x, y] = m_seeds.back();
            m_seeds.pop_back();
            const std::size_t row = static_cast<std::size_t>(y) * width;
            if (!joins(row + x))
                continue;
            int first = x, last = x;
            while (first > 0 && joins(row + first - 1))
                --first;
            while (last + 1 < width && joins(row + last + 1))
                ++last;
            const std::size_t length = static_cast<std::size_t>(last - first + 1);
            std::memset(&m_seen[row + first], 1, length);
            m_spans.push_back({ y, first, last });
            area += length;
            cored = cored || std::memchr(&m_cores[row + first], 1, length);
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            for (const int next : { y - 1, y + 1 }) {
                if (next < 0 || next >= height)
                    continue;
                const std::size_t nextRow = static_cast<std::size_t>(next) * width;
                for (int column = first; column <= last; ++column) {
                    if (joins(nextRow + column) && (column == first || !joins(nextRow + column - 1)))
                        m_seeds.push_back({ column, next });
                }
            }
        }
        const int blockWidth = right - left + 1, blockHeight = bottom - top + 1;
        const bool solidBlock = blockWidth >= kNarrowestBlock && blockHeight <= kMostSlenderBlock * blockWidth
            && static_cast<double>(area) >= kSolidBlock * blockWidth * blockHeight;
        if (!cored && !solidBlock && area < kLargestLetter)
            return;
        for (const Span& span : m_spans) {
            const std::size_t at = static_cast<std::size_t>(span.y) * width + span.left;
            const std::size_t length = static_cast<std::size_t>(span.right - span.left + 1);
            std::memset(&m_paper.isPaper[at], 1, length);
            std::memset(&m_paper.grey[at], m_grey, length);
        }
    }

    const GreyImage& m_image;
    Paper& m_paper;
    std::vector<std::uint8_t> m_flat;
    std::vector<std::uint8_t> m_cores;
    std::vector<std::uint8_t> m_seen;
    std::vector<Span> m_spans;
    std::vector<std::pair<int, int>> m_seeds;
    std::uint8_t m_grey = 0;
};

// Every pixel that is no paper takes the grey of the nearest paper, by a
// chamfer distance in thirds of a pixel (3 across, 4 diagonally), in two
// sweeps; where that is too far, its tile's most common grey.
void spreadPaper(const GreyImage& image, Paper& paper)
{
    const int width = image.width, height = image.height;
    const std::size_t count = image.pixels.size();
    constexpr int kFar = std::numeric_limits<std::uint16_t>::max();
    std::vector<std::uint16_t> distance(count);
    for (std::size_t i = 0; i < count; ++i)
        distance[i] = paper.isPaper[i] ? 0 : kFar;
    const auto take = [&](std::size_t to, std::size_t from, int step) {
        if (distance[from] + step < distance[to]) {
            distance[to] = static_cast<std::uint16_t>(distance[from] + step);
            paper.grey[to] = paper.grey[from];
        }
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            if (distance[at] == 0)
                continue;
            if (x > 0)
                take(at, at - 1, 3);
            if (y > 0) {
                take(at, at - width, 3);
                if (x > 0)
                    take(at, at - width - 1, 4);
                if (x + 1 < width)
                    take(at, at - width + 1, 4);
            }
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int x = width - 1; x >= 0; --x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            if (distance[at] == 0)
                continue;
            if (x + 1 < width)
                take(at, at + 1, 3);
            if (y + 1 < height) {
                take(at, at + width, 3);
                if (x + 1 < width)
                    take(at, at + width + 1, 4);
                if (x > 0)
                    take(at, at + width - 1, 4);
            }
        }
    }
    // Far from any paper, the tile's most common grey is the paper.
    for (int top = 0; top < height; top += kTile) {
        const int bottom = std::min(top + kTile, height);
        for (int left = 0; left < width; left += kTile) {
            const int right = std::min(left + kTile, width);
            int background = -1;
            for (int y = top; y < bottom; ++y) {
                const std::uint16_t* row = &distance[static_cast<std::size_t>(y) * width];
                if (std::all_of(row + left, row + right, [](std::uint16_t d) { return d <= kFarthestPaper; }))
                    continue;
                if (background < 0)
                    background = mostCommonGrey(image, left, top);
                for (int x = left; x < right; ++x) {
                    if (row[x] > kFarthestPaper)
                        paper.grey[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(background);
                }
            }
        }
    }
}

} // namespace

Paper paperOf(const GreyImage& image)
{
    Paper paper { std::vector<std::uint8_t>(image.pixels.size(), 0), std::vector<std::uint8_t>(image.pixels.size(), 0) };
    AreaFinder(image, paper).findAll();
    spreadPaper(image, paper);
    return paper;
}

} // namespace kastorel::cocr
