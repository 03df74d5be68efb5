// Finds the paper that each pixel of a screen lies on: the area of flat
// colour (a window, a panel, the desktop, a selected line) that its text
// is written on.
#pragma once

#include "ScreenPreparation.h"

#include <cstdint>
#include <vector>

namespace kastorel::cocr {

struct Paper {
    std::vector<std::uint8_t> grey;    // per pixel, the paper's grey
    std::vector<std::uint8_t> isPaper; // per pixel, 1 when it belongs to an area of paper
};

// The paper of every pixel: the nearest area of flat colour too thick or
// too large to be a letter; where none lies near (a photograph, a
// textured panel), the most common grey of the pixel's 16x16 tile.
Paper paperOf(const GreyImage& image);

} // namespace kastorel::cocr
