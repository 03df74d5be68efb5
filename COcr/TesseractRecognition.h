// The OCR bridge's Tesseract backend, below the C functions: how a frame is
// prepared for the recogniser and which of its settings are used. The
// settings are a value so that the benchmark can compare them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kastorel::cocr {

struct TesseractSettings {
    int pageSegmentationMode = 6;
    // Hands over how far each pixel stands from its background, as dark
    // ink on white, instead of the frame's own grey.
    bool inkOnWhite = false;
    // Erases the ruling lines of tables and boxes (on ink on white).
    bool eraseRules = false;
    // Lets the recogniser read again, inverted, each line it is unsure of.
    bool invertedRetry = true;
    // Reads the frame band by band and line by line (TextLineReading.h)
    // rather than as a whole...
    bool readByBands = false;
    // ...and takes the text of a line already read in a recent frame
    // (RecognisedBands.h), reading only the others.
    bool reuseBands = false;
    // Keeps the recogniser's OpenMP work on the calling thread.
    bool singleThread = false;
    // Recogniser parameters that only take effect when the engine loads
    // (which word lists it reads, say): name and value.
    std::vector<std::pair<std::string, std::string>> loadParameters;
};

// What the bridge uses: chosen by measuring rendered screens.
TesseractSettings screenTextSettings();

// True when an engine loads, with the model of the chosen language. Throws
// what the recogniser throws.
bool engineAvailable();

// The recognised UTF-8 text of a B, G, R, A frame; nullopt when no engine
// can be made or recognition fails. Throws what the
// recogniser throws (std::bad_alloc, say).
std::optional<std::string> recognizeBgra(const std::uint8_t* data, std::int32_t width, std::int32_t height,
    std::int32_t bytesPerRow, const TesseractSettings& settings);

} // namespace kastorel::cocr
