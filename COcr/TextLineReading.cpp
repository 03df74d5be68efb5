// The lines not known are read in blocks of consecutive lines, never across
// the cut between two bands (TextBands.h): a whole frame read afresh is
// read band by band, as many lines at a time as reads best, and a short
// run of new lines is read together rather than line by line, which would
// cost more and read worse. Each block is read alone between blank
// margins, so that what it gives depends on its own pixels; the text comes
// back split by the recogniser's own text lines, and a text line that
// spans two of our lines (a tall sign beside two lines of text) keeps them
// together, to be found again only together.
#include "TextLineReading.h"

#include "TextBands.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kastorel::cocr {

namespace {

struct TextRelease {
    void operator()(char* text) const { delete[] text; }
};

// Blank rows above and below lines read as a block: as many as a band
// keeps around it when it is cut from a frame.
constexpr int kBlockMargin = 4;

// Consecutive lines of a frame, [first, last) of its lines, and their text.
struct LinesText {
    std::size_t first = 0;
    std::size_t last = 0;
    std::string text;
};

// Which of `lines` [first, last) a text line the recogniser found in rows
// [top, bottom) lies on: those it covers half of, or that cover half of
// it; else the one it overlaps most, or the nearest.
std::pair<std::size_t, std::size_t> linesUnder(const std::vector<TextBand>& lines, std::size_t first,
    std::size_t last, int top, int bottom)
{
    std::optional<std::pair<std::size_t, std::size_t>> covered;
    std::size_t closest = first;
    long closestScore = std::numeric_limits<long>::min();
    for (std::size_t i = first; i < last; ++i) {
        const int overlap = std::min(bottom, lines[i].bottom) - std::max(top, lines[i].top);
        if (overlap > 0 && 2 * overlap >= std::min(bottom - top, lines[i].bottom - lines[i].top))
            covered = covered ? std::pair(covered->first, i) : std::pair(i, i);
        // Overlapping rows count for the line; else the distance between
        // the centres against it.
        const long score = overlap > 0 ? overlap : -std::labs(static_cast<long>(lines[i].top + lines[i].bottom) - (top + bottom));
        if (score > closestScore) {
            closestScore = score;
            closest = i;
        }
    }
    return covered.value_or(std::pair(closest, closest));
}

// Reads `lines` [first, last) of `image` as one block, alone between blank
// margins, so that what is read depends on those lines' pixels alone. The
// text comes back split by the text lines the recogniser found, as groups
// of consecutive lines in screen order; lines that one text line spans
// form one group, and a line with no text line on it gets an empty text.
std::optional<std::vector<LinesText>> readLines(tesseract::TessBaseAPI& engine, const GreyImage& image,
    const std::vector<TextBand>& lines, std::size_t first, std::size_t last)
{
    const int top = lines[first].top;
    const int rows = lines[last - 1].bottom - top;
    const std::size_t width = static_cast<std::size_t>(image.width);
    std::vector<std::uint8_t> block((rows + 2 * kBlockMargin) * width, 255);
    std::copy_n(&image.pixels[top * width], rows * width, &block[kBlockMargin * width]);
    engine.SetImage(block.data(), image.width, rows + 2 * kBlockMargin, 1, image.width);
    engine.SetSourceResolution(kScreenPixelsPerInch);
    if (engine.Recognize(nullptr) != 0)
        return std::nullopt;

    // Each text line found: the first of `lines` it lies on, and its text.
    std::vector<std::pair<std::size_t, std::string>> found;
    // Whether line i is read as one with line i + 1.
    std::vector<bool> joinsNext(last - first, false);
    const std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
    if (line && !line->Empty(tesseract::RIL_TEXTLINE)) {
        do {
            int left = 0, lineTop = 0, right = 0, lineBottom = 0;
            if (!line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &lineTop, &right, &lineBottom))
                continue;
            const std::unique_ptr<char[], TextRelease> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
            // A line of nothing but spaces is a mark read as no letter (a
            // cursor, an icon): it adds no text, only a blank line.
            if (!text || std::string_view(text.get()).find_first_not_of(" \n") == std::string_view::npos)
                continue;
            const auto [from, to] = linesUnder(lines, first, last, lineTop + top - kBlockMargin,
                lineBottom + top - kBlockMargin);
            for (std::size_t i = from; i < to; ++i)
                joinsNext[i - first] = true;
            found.emplace_back(from, text.get());
        } while (line->Next(tesseract::RIL_TEXTLINE));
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
    for (const auto& [from, text] : found)
        groups[groupOf[from - first]].text += text;
    return groups;
}

} // namespace

std::optional<std::string> readTextLines(tesseract::TessBaseAPI& engine, const GreyImage& image,
    RecognisedBands* kept, std::uint64_t engineLoad)
{
    const std::vector<TextBand> lines = textLines(image);
    const std::vector<TextBand> bands = textBands(image);
    const std::size_t width = static_cast<std::size_t>(image.width);
    std::vector<RecognisedBands::Digest> digests;
    if (kept) {
        digests.reserve(lines.size());
        for (const TextBand& line : lines)
            digests.push_back(RecognisedBands::digestOf(
                std::span(&image.pixels[line.top * width], (line.bottom - line.top) * width)));
    }

    const auto knownAt = [&](std::size_t at) -> std::optional<RecognisedBands::Found> {
        if (!kept || at >= lines.size())
            return std::nullopt;
        return kept->find(std::span(digests).subspan(at), image.width, engineLoad);
    };
    std::vector<LinesText> texts;
    std::optional<RecognisedBands::Found> known = knownAt(0);
    std::size_t band = 0;
    std::size_t i = 0;
    while (i < lines.size()) {
        if (known) {
            texts.push_back({ i, i + known->lines, std::move(known->text) });
            i += known->lines;
            known = knownAt(i);
            continue;
        }
        // The lines not known, from this one on, up to the end of its band.
        while (bands[band].bottom <= lines[i].top)
            ++band;
        std::size_t last = i + 1;
        for (; last < lines.size() && lines[last].top < bands[band].bottom; ++last) {
            if ((known = knownAt(last)))
                break;
        }
        std::optional<std::vector<LinesText>> read = readLines(engine, image, lines, i, last);
        if (!read)
            return std::nullopt;
        for (LinesText& group : *read) {
            if (kept)
                kept->remember(std::span(digests).subspan(group.first, group.last - group.first), image.width,
                    engineLoad, group.text);
            texts.push_back(std::move(group));
        }
        i = last;
        if (!known)
            known = knownAt(i);
    }
    if (kept)
        kept->finishFrame();

    std::string text;
    for (const LinesText& lineText : texts)
        text += lineText.text;
    return text;
}

} // namespace kastorel::cocr
