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

// The text of `image`, its lines in screen order, read by `engine` (set up
// for the frame already). With `kept`, lines found there under this engine
// load are not read, and what is read is kept there; without it, every
// line is read. Nullopt when the recogniser fails.
std::optional<std::string> readTextLines(tesseract::TessBaseAPI& engine, const GreyImage& image,
    RecognisedBands* kept, std::uint64_t engineLoad);

} // namespace kastorel::cocr
