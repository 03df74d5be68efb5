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

// Grows the areas of flat colour and marks those that are paper. A screen
// is mostly long runs of one grey (a light page is forty times fewer runs
// than pixels), so areas grow a run at a time: a run joins the area of a
// run it touches, in its row or the rows above and below, when its grey
// is close to the grey the area started from.
class AreaFinder {
public:
    AreaFinder(const GreyImage& image, Paper& paper)
        : m_image(image)
        , m_paper(paper)
        , m_flat(flatPixels(image))
        , m_cores(thickCores(m_flat, image.width, image.height))
    {
        m_rowStarts.reserve(static_cast<std::size_t>(image.height) + 1);
        for (int y = 0; y < image.height; ++y) {
            m_rowStarts.push_back(m_runs.size());
            const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * image.width];
            int first = 0;
            for (int x = 1; x <= image.width; ++x) {
                if (x == image.width || row[x] != row[first]) {
                    m_runs.push_back({ y, first, x - 1, row[first] });
                    first = x;
                }
            }
        }
        m_rowStarts.push_back(m_runs.size());
        m_seen.assign(m_runs.size(), 0);
    }

    void findAll()
    {
        for (std::size_t run = 0; run < m_runs.size(); ++run) {
            if (!m_seen[run] && std::memchr(&m_flat[startOf(m_runs[run])], 1, lengthOf(m_runs[run])))
                grow(run);
        }
    }

private:
    struct Run {
        int y, first, last; // inclusive
        std::uint8_t grey;
    };

    static std::size_t lengthOf(const Run& run) { return static_cast<std::size_t>(run.last - run.first + 1); }
    // Where a run starts, in arrays of one byte a pixel.
    std::size_t startOf(const Run& run) const { return static_cast<std::size_t>(run.y) * m_image.width + run.first; }

    void visit(std::size_t run, int grey)
    {
        if (!m_seen[run] && std::abs(m_runs[run].grey - grey) < kSameArea) {
            m_seen[run] = 1;
            m_pending.push_back(run);
        }
    }

    // The runs of row `y` that overlap [first, last].
    void visitRow(int y, int first, int last, int grey)
    {
        const auto begin = m_runs.begin() + static_cast<std::ptrdiff_t>(m_rowStarts[static_cast<std::size_t>(y)]);
        const auto end = m_runs.begin() + static_cast<std::ptrdiff_t>(m_rowStarts[static_cast<std::size_t>(y) + 1]);
        auto run = std::lower_bound(begin, end, first, [](const Run& r, int x) { return r.last < x; });
        for (; run != end && run->first <= last; ++run)
            visit(static_cast<std::size_t>(run - m_runs.begin()), grey);
    }

    void grow(std::size_t start)
    {
        const int grey = m_runs[start].grey;
        m_area.clear();
        std::size_t area = 0;
        bool cored = false;
        int left = m_image.width, right = 0, top = m_image.height, bottom = 0;
        m_seen[start] = 1;
        m_pending.push_back(start);
        while (!m_pending.empty()) {
            const std::size_t index = m_pending.back();
            m_pending.pop_back();
            m_area.push_back(index);
            const Run run = m_runs[index];
            area += lengthOf(run);
            cored = cored || std::memchr(&m_cores[startOf(run)], 1, lengthOf(run));
            left = std::min(left, run.first);
            right = std::max(right, run.last);
            top = std::min(top, run.y);
            bottom = std::max(bottom, run.y);
            if (index > m_rowStarts[static_cast<std::size_t>(run.y)])
                visit(index - 1, grey);
            if (index + 1 < m_rowStarts[static_cast<std::size_t>(run.y) + 1])
                visit(index + 1, grey);
            if (run.y > 0)
                visitRow(run.y - 1, run.first, run.last, grey);
            if (run.y + 1 < m_image.height)
                visitRow(run.y + 1, run.first, run.last, grey);
        }
        const int blockWidth = right - left + 1, blockHeight = bottom - top + 1;
        const bool solidBlock = blockWidth >= kNarrowestBlock && blockHeight <= kMostSlenderBlock * blockWidth
            && static_cast<double>(area) >= kSolidBlock * blockWidth * blockHeight;
        if (!cored && !solidBlock && area < kLargestLetter)
            return;
        for (const std::size_t index : m_area) {
            const Run& run = m_runs[index];
            std::memset(&m_paper.isPaper[startOf(run)], 1, lengthOf(run));
            std::memset(&m_paper.grey[startOf(run)], grey, lengthOf(run));
        }
    }

    const GreyImage& m_image;
    Paper& m_paper;
    std::vector<std::uint8_t> m_flat;
    std::vector<std::uint8_t> m_cores;
    std::vector<Run> m_runs;
    std::vector<std::size_t> m_rowStarts;
    std::vector<std::uint8_t> m_seen; // per run
    std::vector<std::size_t> m_pending, m_area;
};

// Every pixel that is no paper takes the grey of the nearest paper, by a
// chamfer distance in thirds of a pixel (3 across, 4 diagonally), in two
// sweeps; where that is too far, its tile's most common grey.
void spreadPaper(const GreyImage& image, Paper& paper)
{
    const int width = image.width, height = image.height;
    const std::size_t count = image.pixels.size();
    constexpr std::uint16_t kFar = std::numeric_limits<std::uint16_t>::max();
    std::vector<std::uint16_t> distance(count);
    for (std::size_t i = 0; i < count; ++i)
        distance[i] = paper.isPaper[i] ? 0 : kFar;
    const auto take = [&](std::size_t to, std::size_t from, int step) {
        if (distance[from] + step < distance[to]) {
            distance[to] = static_cast<std::uint16_t>(distance[from] + step);
            paper.grey[to] = paper.grey[from];
        }
    };
    // Most pixels are paper and keep their own grey: each row is searched
    // for the others.
    const auto eachOtherPixel = [&](int y, auto visit) {
        const std::uint8_t* row = &paper.isPaper[static_cast<std::size_t>(y) * width];
        for (const std::uint8_t* at = row; (at = static_cast<const std::uint8_t*>(std::memchr(at, 0, row + width - at)));
             ++at)
            visit(static_cast<int>(at - row));
    };
    for (int y = 0; y < height; ++y) {
        eachOtherPixel(y, [&](int x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            if (x > 0)
                take(at, at - 1, 3);
            if (y > 0) {
                take(at, at - width, 3);
                if (x > 0)
                    take(at, at - width - 1, 4);
                if (x + 1 < width)
                    take(at, at - width + 1, 4);
            }
        });
    }
    const int columns = (width + kTile - 1) / kTile;
    std::vector<int> tileGrey(static_cast<std::size_t>(columns) * ((height + kTile - 1) / kTile), -1);
    std::vector<int> farInRow;
    for (int y = height - 1; y >= 0; --y) {
        farInRow.clear();
        eachOtherPixel(y, [&](int x) { farInRow.push_back(x); });
        for (auto x = farInRow.rbegin(); x != farInRow.rend(); ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + *x;
            if (*x + 1 < width)
                take(at, at + 1, 3);
            if (y + 1 < height) {
                take(at, at + width, 3);
                if (*x + 1 < width)
                    take(at, at + width + 1, 4);
                if (*x > 0)
                    take(at, at + width - 1, 4);
            }
        }
        // Far from any paper, the tile's most common grey is the paper.
        for (const int x : farInRow) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            if (distance[at] <= kFarthestPaper)
                continue;
            int& grey = tileGrey[static_cast<std::size_t>(y / kTile) * columns + x / kTile];
            if (grey < 0)
                grey = mostCommonGrey(image, x / kTile * kTile, y / kTile * kTile);
            paper.grey[at] = static_cast<std::uint8_t>(grey);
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
