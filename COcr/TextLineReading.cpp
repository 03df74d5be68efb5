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

#include "SmallText.h"
#include "TextBands.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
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

// Blank rows above and below lines read as a block. With four, a line at
// the edge of a block read a word in a hundred and fifty otherwise than
// it read inside a band (a capital for a small letter, a curly quote for a
// straight one), and a terminal's text kept line by line read a little
// worse than the same screen read whole; from eight on, the same.
constexpr int kBlockMargin = 8;

// Reads `lines` [first, last) of `image` as one block, alone between blank
// margins, so that what is read depends on those lines' pixels alone, and
// splits its text back onto them by the text lines the recogniser found.
std::optional<std::vector<LinesText>> readLines(tesseract::TessBaseAPI& engine, const GreyImage& image,
    const std::vector<TextBand>& lines, std::size_t first, std::size_t last)
{
    const int top = lines[first].top;
    const int rows = lines[last - 1].bottom - top;
    const std::size_t width = static_cast<std::size_t>(image.width);
    std::vector<std::uint8_t> block((rows + 2 * kBlockMargin) * width, 255);
    std::copy_n(&image.pixels[top * width], rows * width, &block[kBlockMargin * width]);
    // Small text drawn without soft edges reads better enlarged; the scale
    // is the block's own, so what is read still depends on its pixels alone.
    const int blockRows = rows + 2 * kBlockMargin;
    const double scale = smallTextScale(block.data(), image.width, blockRows);
    GreyImage larger;
    if (scale > 1)
        larger = enlarged(block.data(), image.width, blockRows, scale);
    if (scale > 1)
        engine.SetImage(larger.pixels.data(), larger.width, larger.height, 1, larger.width);
    else
        engine.SetImage(block.data(), image.width, blockRows, 1, image.width);
    engine.SetSourceResolution(static_cast<int>(kScreenPixelsPerInch * std::max(scale, 1.0)));
    if (engine.Recognize(nullptr) != 0)
        return std::nullopt;
    // Back from the enlarged block's rows to the frame's.
    const auto frameRow = [&](int blockRow) {
        const int unscaled = scale > 1 ? static_cast<int>(std::lround(blockRow / scale)) : blockRow;
        return unscaled + top - kBlockMargin;
    };

    std::vector<RecognisedLine> recognised;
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
            recognised.push_back({ frameRow(lineTop), frameRow(lineBottom), text.get() });
        } while (line->Next(tesseract::RIL_TEXTLINE));
    }
    return textOfLines(lines, first, last, recognised);
}

} // namespace

std::optional<std::string> readTextLines(tesseract::TessBaseAPI& engine, const GreyImage& image,
    const LineMemory* memory)
{
    RecognisedBands* const kept = memory ? &memory->kept : nullptr;
    const std::uint64_t engineLoad = memory ? memory->engineLoad : 0;
    const std::vector<TextBand> lines = textLines(image);
    const std::vector<TextBand> bands = textBands(image);
    const std::size_t width = static_cast<std::size_t>(image.width);
    // Each line is known by two digests: of its prepared pixels, which
    // stay the same when only what lies beside it changed colour (a page
    // scrolled past the thumb of a scroll bar), and of its own pixels
    // before preparation, which stay the same when only its surroundings
    // changed how it was prepared.
    std::vector<RecognisedBands::Digest> prepared, unprepared;
    const auto digestOfRows = [&](const GreyImage& pixels, const TextBand& line) {
        return RecognisedBands::digestOf(
            std::span(&pixels.pixels[line.top * width], (line.bottom - line.top) * width));
    };
    if (kept) {
        for (const TextBand& line : lines) {
            prepared.push_back(digestOfRows(image, line));
            unprepared.push_back(digestOfRows(memory->unprepared, line));
        }
    }

    const auto knownAt = [&](std::size_t at) -> std::optional<RecognisedBands::Found> {
        if (!kept || at >= lines.size())
            return std::nullopt;
        std::optional<RecognisedBands::Found> found
            = kept->find(std::span(prepared).subspan(at), image.width, engineLoad);
        return found ? found : kept->find(std::span(unprepared).subspan(at), image.width, engineLoad);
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
            if (kept) {
                const std::size_t count = group.last - group.first;
                const std::span<const RecognisedBands::Digest> digests[] = {
                    std::span(prepared).subspan(group.first, count), std::span(unprepared).subspan(group.first, count)
                };
                kept->remember(digests, image.width, engineLoad, group.text);
            }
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
