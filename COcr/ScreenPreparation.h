// Turns a captured frame into the grey image the recogniser reads best:
// dark ink on a white page everywhere, whatever colour each part of the
// screen has, with the ruling lines of tables and boxes taken away.
#pragma once

#include <cstdint>
#include <vector>

namespace kastorel::cocr {

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // rows packed, one byte a pixel

    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The luminance of a B, G, R, A frame; padding after each row is never read.
GreyImage greyFromBgra(const std::uint8_t* data, int width, int height, std::int32_t bytesPerRow);

// Replaces each pixel by how far it stands from its paper (ScreenPaper.h),
// drawn as dark on white: light text on a dark panel and dark text on a
// light page both come out as dark text on white. The strongest ink of
// each area is drawn black and the rest in proportion, so dim text darkens
// and the shaded edges of small letters keep their shades.
void inkOnWhite(GreyImage& image);

// Erases, on an ink-on-white image, the long thin lines that rule tables
// and frame boxes; they would otherwise join the text they surround into
// shapes that are no letters.
void eraseRules(GreyImage& image);

} // namespace kastorel::cocr
