// Cuts a prepared frame into lines of text and bands of a few lines, at the
// blank rows between them. A band is the most that is read as one block;
// a line is the least whose text is kept, so that a line that comes again
// unchanged (scrolled, or beside a line being typed) need not be read again.
#pragma once

#include "ScreenPreparation.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kastorel::cocr {

// Rows [top, bottom) of a prepared (ink on white) image.
struct TextBand {
    int top = 0;
    int bottom = 0;

    bool operator==(const TextBand&) const = default;
};

// The bands of `image`, top to bottom. A band is cut off at eight blank
// rows once its ink spans 40 rows, so that it holds a few lines of text
// (and the dot of an i or an accent always stays with its letters); each
// band keeps up to four of the blank rows around it as its margin. An
// image without ink has no band.
std::vector<TextBand> textBands(const GreyImage& image);

// The lines of `image`, top to bottom: the runs of rows with ink, each
// running from its first row with ink to its last, exclusive. A run much
// lower than the others and close to one of them (the dots of a line of
// i's, the accents over capitals, an underscore) belongs to the nearer of
// its neighbours. Every line lies inside one of the bands.
std::vector<TextBand> textLines(const GreyImage& image);

// A line of text as the recogniser found it: its rows in the frame (which
// may reach into the blank rows around it) and its text.
struct RecognisedLine {
    int top = 0;
    int bottom = 0;
    std::string text;
};

// Consecutive lines of a frame, [first, last) of its lines, and their text.
struct LinesText {
    std::size_t first = 0;
    std::size_t last = 0;
    std::string text;

    bool operator==(const LinesText&) const = default;
};

// `lines` [first, last) with the text of the recognised lines on them, in
// screen order. A recognised line lies on the lines it covers half of, or
// that cover half of it (not on one it only grazes with a descender); on
// none such, on the line it overlaps most, or the nearest. Lines that one
// recognised line lies on go together, with the texts of all the lines
// recognised on them in the recogniser's order; a line with nothing
// recognised on it gets the empty text.
std::vector<LinesText> textOfLines(const std::vector<TextBand>& lines, std::size_t first, std::size_t last,
    const std::vector<RecognisedLine>& recognised);

} // namespace kastorel::cocr
