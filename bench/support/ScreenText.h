// Screen-like frames for the benchmarks: interface text at 12-16 pixels,
// dark on light and light on dark, with the words that were drawn.
#pragma once

#include "support/RenderedText.h"

#include <string>
#include <vector>

namespace kastorel::bench {

struct ScreenFrame {
    CapturedImage image;
    std::vector<std::string> words;
};

enum class Theme { lightBackground, darkBackground, mixed };

// A frame of `width` x `height` filled with paragraphs of ordinary words,
// the same for the same arguments.
ScreenFrame screenTextFrame(int width, int height, Theme theme);

} // namespace kastorel::bench
