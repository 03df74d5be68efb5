// Small text is read enlarged. The recogniser's line network takes each
// line at a size of its own choosing, but lines of tiny text (a terminal's
// 6x13 bitmap font, 10 px interface text) come out of its own scaling too
// coarse to read; enlarged smoothly beforehand, they read as well as text
// of the usual size.
#pragma once

#include "ScreenPreparation.h"

#include <cstdint>

namespace kastorel::cocr {

// How much larger `rows` rows of a prepared (ink on white) image are best
// read: 1 when their lines of text are of the usual size or there are none.
double smallTextScale(const std::uint8_t* pixels, int width, int rows);

// Those rows, `scale` times larger, smoothly (bilinear).
GreyImage enlarged(const std::uint8_t* pixels, int width, int rows, double scale);

} // namespace kastorel::cocr
