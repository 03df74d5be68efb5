// Cuts a prepared frame into bands of rows that hold text, at the blank
// stretches between them. Each band is read on its own, so that a band
// whose pixels are unchanged since an earlier frame need not be read again.
#pragma once

#include "ScreenPreparation.h"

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

} // namespace kastorel::cocr
