// The text read from the lines of recent frames, kept by a digest of each
// line's exact pixels: a line that comes again unchanged (scrolled up a
// terminal or a page, beside a line being typed, the rest of a screen
// around a clock that ticked) is not read again. A line's text is what the
// recogniser read in its pixels, so it serves wherever those pixels come
// again, whatever lines are around them then. Lines that the recogniser
// read as one (a tall symbol beside two lines, say) are kept together, and
// found again only together.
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
#include <vector>

namespace kastorel::cocr {

class RecognisedBands {
public:
    // What is kept not met in this many frames is forgotten (a line of one
    // display's frame is met again after the other displays' frames of the
    // same tick)...
    static constexpr std::uint64_t kFramesRemembered = 4;
    // ...and the least recently met first beyond this many texts.
    static constexpr std::size_t kMostBands = 1024;

    // A SHA-256 digest of a line's pixels: lines with different pixels
    // never share one.
    using Digest = std::array<std::uint8_t, 32>;
    static Digest digestOf(std::span<const std::uint8_t> pixels);

    struct Found {
        std::string text;
        std::size_t lines = 0; // how many of the lines asked about it covers
    };
    // The text of the first of `lines` (digests of consecutive lines, top
    // to bottom, rows of `width` bytes), or of the most of them from the
    // first on that were read as one, as read by the engine of this load
    // (KeptEngine.h).
    std::optional<Found> find(std::span<const Digest> lines, int width, std::uint64_t engineLoad);
    // Keeps the text of lines read as one, found again by any of `digests`
    // (the digests of those lines, each list taken in another way).
    void remember(std::span<const std::span<const Digest>> digests, int width, std::uint64_t engineLoad,
        std::string text);

    // The same for a single line, by its pixels.
    std::optional<std::string> find(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad);
    void remember(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad, std::string text);

    // Ends a frame: what the last frames met is kept, the rest forgotten.
    void finishFrame();
    void forgetAll();

    std::size_t bandsKept() const;
    // How many times a text was found, since this was made.
    std::uint64_t bandsFound() const;

private:
    // The first line's digest, then the row width and the engine load.
    struct Key {
        Digest digest {};
        int width = 0;
        std::uint64_t engineLoad = 0;

        auto operator<=>(const Key&) const = default;
    };
    struct Band {
        // For each way the lines were digested: the first line's key, and
        // the digests of the lines after it.
        std::vector<std::pair<Key, std::vector<Digest>>> ways;
        std::string text;
        std::uint64_t lastFrame = 0;
    };
    using Bands = std::list<Band>; // most recently met first
    // Where each key leads: a band and which of its ways.
    using ByKey = std::multimap<Key, std::pair<Bands::iterator, std::size_t>>;

    void forget(Bands::iterator band);

    mutable std::mutex m_mutex;
    Bands m_bands;
    ByKey m_byKey;
    std::uint64_t m_frame = 0;
    std::uint64_t m_found = 0;
};

// The lines the OCR bridge has read, shared by every thread that calls it.
RecognisedBands& recognisedBands();

} // namespace kastorel::cocr
