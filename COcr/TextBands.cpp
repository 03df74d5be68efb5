// A row is blank when no pixel of it is ink. Screens put a few blank rows
// between lines of text and more between paragraphs, panels and bars; a
// stretch of eight is wider than the gap inside any letter of screen text
// up to three times the usual size. A band is not cut before it is a few
// lines tall: the recogniser sizes each line by the lines around it, and a
// line read alone is read larger, at up to a fifth more work.
#include "TextBands.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace kastorel::cocr {

namespace {

// Lighter than this is paper: the faint remains of anti-aliasing are no ink.
constexpr std::uint8_t kPaper = 200;
constexpr int kBlankRowsBetweenBands = 8;
constexpr int kShortestBand = 40;
constexpr int kMargin = 4;
// A run of ink rows at most a third as tall as a neighbour...
constexpr int kPieceOfLine = 3;
// ...and at most this far from it (a third of the neighbour's height, but
// never as far as a band's cut) is a piece of that neighbour's line.
constexpr int kFarthestPiece = 6;

bool isBlankRow(const GreyImage& image, int y)
{
    const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * image.width];
    return std::all_of(row, row + image.width, [](std::uint8_t pixel) { return pixel >= kPaper; });
}

// The runs of rows with ink, [top, bottom), top to bottom.
std::vector<TextBand> inkRuns(const GreyImage& image)
{
    std::vector<TextBand> runs;
    for (int y = 0; y < image.height; ++y) {
        if (isBlankRow(image, y))
            continue;
        if (!runs.empty() && runs.back().bottom == y)
            runs.back().bottom = y + 1;
        else
            runs.push_back({ y, y + 1 });
    }
    return runs;
}

int heightOf(const TextBand& rows)
{
    return rows.bottom - rows.top;
}

// How far `piece` lies from `line` when it is a piece of that line, or -1.
int distanceAsPiece(const TextBand& piece, const TextBand& line)
{
    const int gap = piece.top >= line.bottom ? piece.top - line.bottom : line.top - piece.bottom;
    const bool small = heightOf(piece) * kPieceOfLine <= heightOf(line);
    const bool near = gap <= std::min(kFarthestPiece, std::max(2, heightOf(line) / kPieceOfLine));
    return small && near ? gap : -1;
}

// The first and last of `lines` [first, last) that a recognised line in
// rows [top, bottom) lies on.
std::pair<std::size_t, std::size_t> linesUnder(const std::vector<TextBand>& lines, std::size_t first,
    std::size_t last, int top, int bottom)
{
    std::optional<std::pair<std::size_t, std::size_t>> covered;
    std::size_t closest = first;
    long closestScore = std::numeric_limits<long>::min();
    for (std::size_t i = first; i < last; ++i) {
        const int overlap = std::min(bottom, lines[i].bottom) - std::max(top, lines[i].top);
        if (overlap > 0 && 2 * overlap >= std::min(bottom - top, heightOf(lines[i])))
            covered = covered ? std::pair(covered->first, i) : std::pair(i, i);
        // Rows in common count for a line; else how far apart the centres are, against it.
        const long score = overlap > 0
            ? overlap
            : -std::labs(static_cast<long>(lines[i].top) + lines[i].bottom - top - bottom);
        if (score > closestScore) {
            closestScore = score;
            closest = i;
        }
    }
    return covered.value_or(std::pair(closest, closest));
}

} // namespace

std::vector<TextBand> textBands(const GreyImage& image)
{
    const std::vector<TextBand> runs = inkRuns(image);

    // The rows with ink of each band, [first, last): runs are joined until
    // the band is tall enough and the next gap wide enough to cut at.
    std::vector<TextBand> inked;
    for (const TextBand& run : runs) {
        if (!inked.empty()
            && (run.top - inked.back().bottom < kBlankRowsBetweenBands || heightOf(inked.back()) < kShortestBand))
            inked.back().bottom = run.bottom;
        else
            inked.push_back(run);
    }

    std::vector<TextBand> bands;
    for (std::size_t i = 0; i < inked.size(); ++i) {
        const int above = i == 0 ? 0 : inked[i - 1].bottom;
        const int below = i + 1 == inked.size() ? image.height : inked[i + 1].top;
        bands.push_back({ std::max(above, inked[i].top - kMargin), std::min(below, inked[i].bottom + kMargin) });
    }
    return bands;
}

std::vector<TextBand> textLines(const GreyImage& image)
{
    const std::vector<TextBand> runs = inkRuns(image);
    // Where each run goes: -1 on its own, else the index of the run whose
    // line it is a piece of. That run is three times as tall, so following
    // pieces from run to run always ends.
    std::vector<int> pieceOf(runs.size(), -1);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int above = i > 0 ? distanceAsPiece(runs[i], runs[i - 1]) : -1;
        const int below = i + 1 < runs.size() ? distanceAsPiece(runs[i], runs[i + 1]) : -1;
        // Dots and accents over letters are commoner than marks under them.
        if (below >= 0 && (above < 0 || below <= above))
            pieceOf[i] = static_cast<int>(i + 1);
        else if (above >= 0)
            pieceOf[i] = static_cast<int>(i - 1);
    }
    std::vector<TextBand> lines;
    std::vector<int> lineOfRun(runs.size(), -1);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (pieceOf[i] >= 0)
            continue;
        lineOfRun[i] = static_cast<int>(lines.size());
        lines.push_back(runs[i]);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (pieceOf[i] < 0)
            continue;
        std::size_t owner = i;
        while (pieceOf[owner] >= 0)
            owner = static_cast<std::size_t>(pieceOf[owner]);
        TextBand& line = lines[static_cast<std::size_t>(lineOfRun[owner])];
        line.top = std::min(line.top, runs[i].top);
        line.bottom = std::max(line.bottom, runs[i].bottom);
    }
    return lines;
}

std::vector<LinesText> textOfLines(const std::vector<TextBand>& lines, std::size_t first, std::size_t last,
    const std::vector<RecognisedLine>& recognised)
{
    if (first >= last)
        return {};
    // Whether each line goes with the next, and the first line each
    // recognised line lies on.
    std::vector<bool> joinsNext(last - first, false);
    std::vector<std::size_t> firstUnder;
    for (const RecognisedLine& line : recognised) {
        const auto [from, to] = linesUnder(lines, first, last, line.top, line.bottom);
        for (std::size_t i = from; i < to; ++i)
            joinsNext[i - first] = true;
        firstUnder.push_back(from);
    }
    std::vector<LinesText> groups;
    std::vector<std::size_t> groupOf(last - first);
    for (std::size_t i = first; i < last; ++i) {
        if (i == first || !joinsNext[i - 1 - first])
            groups.push_back({ i, i + 1, {} });
        else
            groups.back().last = i + 1;
        groupOf[i - first] = groups.size() - 1;
    }
    for (std::size_t i = 0; i < recognised.size(); ++i)
        groups[groupOf[firstUnder[i] - first]].text += recognised[i].text;
    return groups;
}

} // namespace kastorel::cocr
