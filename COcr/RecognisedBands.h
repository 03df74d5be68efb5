// The text read from each band of recent frames, kept by a digest of the
// band's exact pixels: a band that comes again unchanged (the rest of a
// screen around a clock that ticked, a paragraph beside the one being
// typed in, a panel beside a page that scrolled) is not read again.
// Reading a band depends on nothing but its pixels, so its text is the same
// as reading it again would give.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace kastorel::cocr {

class RecognisedBands {
public:
    // Bands not met in this many frames are forgotten (a band of one
    // display's frame is met again after the other displays' frames of the
    // same tick)...
    static constexpr std::uint64_t kFramesRemembered = 4;
    // ...and the least recently met first beyond this many.
    static constexpr std::size_t kMostBands = 1024;

    // The text of a band with exactly these pixels, rows of `width` bytes,
    // as read by the engine of this load (KeptEngine.h).
    std::optional<std::string> find(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad);
    void remember(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad, std::string text);
    // Ends a frame: what the last frames met is kept, the rest forgotten.
    void finishFrame();
    void forgetAll();

    std::size_t bandsKept() const;
    // How many times a band was found, since this was made.
    std::uint64_t bandsFound() const;

private:
    // A SHA-256 digest of the pixels, then the row width and engine load:
    // bands with different pixels never share a key.
    struct Key {
        std::array<std::uint8_t, 32> digest {};
        int width = 0;
        std::uint64_t engineLoad = 0;

        auto operator<=>(const Key&) const = default;
    };
    struct Band {
        Key key;
        std::string text;
        std::uint64_t lastFrame = 0;
    };
    using Bands = std::list<Band>; // most recently met first

    static Key keyOf(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad);
    void forget(Bands::iterator band);

    mutable std::mutex m_mutex;
    Bands m_bands;
    std::map<Key, Bands::iterator> m_byKey;
    std::uint64_t m_frame = 0;
    std::uint64_t m_found = 0;
};

// The bands the OCR bridge has read, shared by every thread that calls it.
RecognisedBands& recognisedBands();

} // namespace kastorel::cocr
