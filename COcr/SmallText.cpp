// A line of text is measured by the run of rows holding its ink, from the
// tops of its tall letters to the bottoms of its descenders: 11 rows for a
// terminal's 6x13 font, 14-15 for 14 px text. Runs shorter than a letter
// (a rule's remains, the dots of a leader) are not lines. Only text drawn
// without shades at its edges (a bitmap font) is enlarged: small text
// drawn with soft edges reads as well at its own size (the figures for
// 10-13 px interface text and spreadsheets are in bench/ocr's README).
#include "SmallText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kastorel::cocr {

namespace {

constexpr std::uint8_t kInk = 160;
// Of the pixels with any ink, at most this share are shades (neither full
// ink nor nearly paper) in text drawn without soft edges; text drawn with
// them has about half.
constexpr std::uint8_t kAnyInk = 230;
constexpr std::uint8_t kFullInk = 40;
constexpr std::uint8_t kNearlyPaper = 200;
constexpr double kMostShadesOfBitmapText = 0.2;
constexpr int kShortestLine = 5;
// Lines whose ink spans at most this many rows are small...
constexpr int kTallestSmallLine = 12;
// ...and are read as if they spanned this many, enlarged at most this much
// (a line without tall letters or descenders spans little more than the
// height of its small letters).
constexpr double kReadableLine = 20.0;
constexpr double kMostEnlargement = 2.0;

} // namespace

double smallTextScale(const std::uint8_t* pixels, int width, int rows)
{
    std::vector<int> lines;
    int run = 0;
    for (int y = 0; y <= rows; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * width;
        const bool inked = y < rows && std::any_of(row, row + width, [](std::uint8_t pixel) { return pixel < kInk; });
        if (inked) {
            ++run;
            continue;
        }
        if (run >= kShortestLine)
            lines.push_back(run);
        run = 0;
    }
    if (lines.empty())
        return 1.0;
    std::nth_element(lines.begin(), lines.begin() + lines.size() / 2, lines.end());
    const int typical = lines[lines.size() / 2];
    if (typical > kTallestSmallLine)
        return 1.0;
    std::size_t inked = 0, shaded = 0;
    for (const std::uint8_t* pixel = pixels; pixel != pixels + static_cast<std::size_t>(width) * rows; ++pixel) {
        inked += *pixel < kAnyInk;
        shaded += *pixel >= kFullInk && *pixel < kNearlyPaper;
    }
    if (static_cast<double>(shaded) > kMostShadesOfBitmapText * static_cast<double>(inked))
        return 1.0;
    return std::min(kMostEnlargement, kReadableLine / typical);
}

GreyImage enlarged(const std::uint8_t* pixels, int width, int rows, double scale)
{
    // Softened first by a third of a pixel to either side, as the
    // recogniser's own lines were drawn: the crisp single-pixel strokes of
    // bitmap fonts, merely enlarged, read worse.
    std::vector<std::uint8_t> soft(static_cast<std::size_t>(width) * rows);
    std::vector<std::uint16_t> across(static_cast<std::size_t>(width) * rows);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * width;
        std::uint16_t* out = &across[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<std::uint16_t>(in[x > 0 ? x - 1 : x] + 4 * in[x] + in[x + 1 < width ? x + 1 : x]);
    }
    for (int y = 0; y < rows; ++y) {
        const std::uint16_t* above = &across[static_cast<std::size_t>(y > 0 ? y - 1 : y) * width];
        const std::uint16_t* at = &across[static_cast<std::size_t>(y) * width];
        const std::uint16_t* below = &across[static_cast<std::size_t>(y + 1 < rows ? y + 1 : y) * width];
        std::uint8_t* out = &soft[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>((above[x] + 4 * at[x] + below[x] + 18) / 36);
    }

    const int outWidth = static_cast<int>(std::lround(width * scale));
    const int outRows = static_cast<int>(std::lround(rows * scale));
    GreyImage out { outWidth, outRows, std::vector<std::uint8_t>(static_cast<std::size_t>(outWidth) * outRows) };
    // Where each output column falls between two source columns, in 1/256.
    std::vector<int> left(static_cast<std::size_t>(outWidth)), weight(static_cast<std::size_t>(outWidth));
    for (int x = 0; x < outWidth; ++x) {
        const double source = std::clamp((x + 0.5) / scale - 0.5, 0.0, width - 1.0);
        left[static_cast<std::size_t>(x)] = std::min(static_cast<int>(source), std::max(0, width - 2));
        weight[static_cast<std::size_t>(x)]
            = static_cast<int>(std::lround((source - left[static_cast<std::size_t>(x)]) * 256));
    }
    for (int y = 0; y < outRows; ++y) {
        const double source = std::clamp((y + 0.5) / scale - 0.5, 0.0, rows - 1.0);
        const int top = std::min(static_cast<int>(source), std::max(0, rows - 2));
        const int below = static_cast<int>(std::lround((source - top) * 256));
        const std::uint8_t* a = &soft[static_cast<std::size_t>(top) * width];
        const std::uint8_t* b = rows > 1 ? a + width : a;
        std::uint8_t* target = &out.pixels[static_cast<std::size_t>(y) * outWidth];
        for (int x = 0; x < outWidth; ++x) {
            const int l = left[static_cast<std::size_t>(x)], r = std::min(l + 1, width - 1);
            const int w = weight[static_cast<std::size_t>(x)];
            const int high = a[l] * (256 - w) + a[r] * w;
            const int low = b[l] * (256 - w) + b[r] * w;
            target[x] = static_cast<std::uint8_t>((high * (256 - below) + low * below + (1 << 15)) >> 16);
        }
    }
    return out;
}

} // namespace kastorel::cocr
