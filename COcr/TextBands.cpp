// A row is blank when no pixel of it is ink. Screens put a few blank rows
// between lines of text and more between paragraphs, panels and bars; a
// stretch of eight is wider than the gap inside any letter of screen text
// up to three times the usual size. A band is not cut before it is a few
// lines tall: the recogniser sizes each line by the lines around it, and a
// line read alone is read larger, at up to a fifth more work.
#include "TextBands.h"

#include <algorithm>

namespace kastorel::cocr {

namespace {

// Lighter than this is paper: the faint remains of anti-aliasing are no ink.
constexpr std::uint8_t kPaper = 200;
constexpr int kBlankRowsBetweenBands = 8;
constexpr int kShortestBand = 40;
constexpr int kMargin = 4;

bool isBlankRow(const GreyImage& image, int y)
{
    const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * image.width];
    return std::all_of(row, row + image.width, [](std::uint8_t pixel) { return pixel >= kPaper; });
}

} // namespace

std::vector<TextBand> textBands(const GreyImage& image)
{
    std::vector<bool> blank(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        blank[static_cast<std::size_t>(y)] = isBlankRow(image, y);

    // The rows with ink of each band, [first, last).
    std::vector<TextBand> inked;
    int y = 0;
    while (y < image.height) {
        while (y < image.height && blank[static_cast<std::size_t>(y)])
            ++y;
        if (y == image.height)
            break;
        const int first = y;
        int last = y;
        int blankRun = 0;
        for (; y < image.height; ++y) {
            if (!blank[static_cast<std::size_t>(y)]) {
                blankRun = 0;
                last = y + 1;
            } else if (++blankRun >= kBlankRowsBetweenBands && last - first >= kShortestBand) {
                break;
            }
        }
        inked.push_back({ first, last });
    }

    std::vector<TextBand> bands;
    for (std::size_t i = 0; i < inked.size(); ++i) {
        const int above = i == 0 ? 0 : inked[i - 1].bottom;
        const int below = i + 1 == inked.size() ? image.height : inked[i + 1].top;
        bands.push_back({ std::max(above, inked[i].top - kMargin), std::min(below, inked[i].bottom + kMargin) });
    }
    return bands;
}

} // namespace kastorel::cocr
