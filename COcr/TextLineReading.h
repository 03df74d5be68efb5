// Reads a prepared frame line by line: a line whose text was read in a
// recent frame keeps it, and only the others are read, in blocks of the
// consecutive lines not known, so that a terminal that printed a line or a
// page that scrolled costs the reading of its new lines alone.
#pragma once

#include "RecognisedBands.h"
#include "ScreenPreparation.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace kastorel::cocr {

// A screen's pixel density; Tesseract sizes some of its filters by it.
constexpr int kScreenPixelsPerInch = 96;

// Where the text of lines read is kept, and what a line is known by there:
// the frame's own grey pixels in the line's rows, before the frame was
// prepared. How a line is prepared depends a little on what lies around it
// (the preparation weighs each pixel against its neighbourhood), so a line
// scrolled to another place can come out of it with other pixels, though
// its own are the same.
struct LineMemory {
    RecognisedBands& kept;
    // Which load of the kept engine reads (KeptEngine.h).
    std::uint64_t engineLoad = 0;
    const GreyImage& unprepared;
};

// The text of the prepared frame `image`, its lines in screen order, read
// by `engine` (set up for the frame already). With `memory`, lines found
// there are not read, and what is read is kept there; without it, every
// line is read. Nullopt when the recogniser fails.
std::optional<std::string> readTextLines(tesseract::TessBaseAPI& engine, const GreyImage& image,
    const LineMemory* memory);

} // namespace kastorel::cocr
