// Whole screens of the kinds a desktop shows, drawn with known words: the
// recogniser's tests check each kind is read, and its benchmark measures
// how much of each comes back and at what cost.
#pragma once

#include "support/RenderedText.h"

#include <span>
#include <string>
#include <vector>

namespace kastorel::testing {

struct CorpusScreen {
    std::string name;
    CapturedImage image;
    // Every word drawn on the screen, once per time it was drawn.
    std::vector<std::string> words;
};

// Ordinary words of office and system screens, which the screens are
// written with.
std::span<const char* const> corpusVocabulary();

// The names of the screens, in a fixed order.
std::vector<std::string> corpusScreenNames();

// The screen of that name, the same on every call. Throws
// std::invalid_argument for an unknown name and std::runtime_error when
// the renderer fails.
CorpusScreen corpusScreen(const std::string& name);

} // namespace kastorel::testing
