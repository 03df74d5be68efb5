// The text read from each band of recent frames, kept by the band's exact
// pixels: a band that comes again unchanged (the rest of a screen around a
// clock that ticked, a line being typed, a panel beside a page that
// scrolled) is not read again. Reading a band depends on nothing but its
// pixels, so its text is the same as reading it again would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kastorel::cocr {

class RecognisedBands {
public:
    // Bands not met in this many frames are forgotten...
    // (a band of one display's frame is met again after the other
    // displays' frames of the same tick)...
    static constexpr std::uint64_t kFramesRemembered = 4;
    // ...and the oldest are forgotten first beyond this many bytes of pixels.
    static constexpr std::size_t kMostBytes = 16u << 20;

    // The text of a band with exactly these pixels, rows of `width` bytes,
    // as read by the engine of this load (KeptEngine.h).
    std::optional<std::string> find(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad);
    void remember(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad, std::string text);
    // Ends a frame: what the last frames met is kept, the rest forgotten.
    void finishFrame();
    void forgetAll();

    std::size_t bytesKept() const;
    // How many times a band was found, since this was made.
    std::uint64_t bandsFound() const;

private:
    struct Band {
        int width = 0;
        std::uint64_t engineLoad = 0;
        std::vector<std::uint8_t> pixels;
        std::string text;
        std::uint64_t lastFrame = 0;
        std::size_t hash = 0;
    };
    using Bands = std::list<Band>; // most recently used first

    Bands::iterator locate(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad,
        std::size_t hash);
    void forget(Bands::iterator band);

    mutable std::mutex m_mutex;
    Bands m_bands;
    std::unordered_multimap<std::size_t, Bands::iterator> m_byHash;
    std::size_t m_bytes = 0;
    std::uint64_t m_frame = 0;
    std::uint64_t m_found = 0;
};

// The bands the OCR bridge has read, shared by every thread that calls it.
RecognisedBands& recognisedBands();

} // namespace kastorel::cocr
