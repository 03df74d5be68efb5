// Only a digest of each line is kept, not its pixels: a frame's lines
// would otherwise hold as many bytes as its grey image, for every frame
// remembered.
#include "RecognisedBands.h"

#include <glib.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace kastorel::cocr {

namespace {

struct ChecksumRelease {
    void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

} // namespace

RecognisedBands::Digest RecognisedBands::digestOf(std::span<const std::uint8_t> pixels)
{
    Digest digest {};
    const std::unique_ptr<GChecksum, ChecksumRelease> checksum(g_checksum_new(G_CHECKSUM_SHA256));
    // g_checksum_update takes a signed length: a line of a frame never
    // comes near it, but feed it in pieces all the same.
    constexpr std::size_t kPiece = std::size_t { 1 } << 30;
    for (std::size_t offset = 0; offset < pixels.size(); offset += kPiece) {
        const std::size_t length = std::min(kPiece, pixels.size() - offset);
        g_checksum_update(checksum.get(), pixels.data() + offset, static_cast<gssize>(length));
    }
    gsize length = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &length);
    return digest;
}

void RecognisedBands::forget(Bands::iterator band)
{
    for (const auto& [key, following] : band->ways) {
        const auto [first, last] = m_byKey.equal_range(key);
        const auto entry = std::find_if(first, last, [&](const auto& byKey) { return byKey.second.first == band; });
        if (entry != last)
            m_byKey.erase(entry);
    }
    m_bands.erase(band);
}

std::optional<RecognisedBands::Found> RecognisedBands::find(std::span<const Digest> lines, int width,
    std::uint64_t engineLoad)
{
    if (lines.empty())
        return std::nullopt;
    const std::lock_guard lock(m_mutex);
    std::optional<Bands::iterator> best;
    std::size_t bestFollowing = 0;
    const auto [first, last] = m_byKey.equal_range(Key { lines.front(), width, engineLoad });
    for (auto entry = first; entry != last; ++entry) {
        const auto& [band, way] = entry->second;
        const std::vector<Digest>& following = band->ways[way].second;
        const bool matches = following.size() < lines.size()
            && std::equal(following.begin(), following.end(), lines.begin() + 1);
        if (matches && (!best || following.size() > bestFollowing)) {
            best = band;
            bestFollowing = following.size();
        }
    }
    if (!best)
        return std::nullopt;
    const Bands::iterator band = *best;
    band->lastFrame = m_frame;
    ++m_found;
    m_bands.splice(m_bands.begin(), m_bands, band);
    return Found { band->text, bestFollowing + 1 };
}

void RecognisedBands::remember(std::span<const std::span<const Digest>> digests, int width,
    std::uint64_t engineLoad, std::string text)
{
    const std::lock_guard lock(m_mutex);
    Band band { {}, std::move(text), m_frame };
    for (const std::span<const Digest> lines : digests) {
        if (lines.empty())
            continue;
        const Key key { lines.front(), width, engineLoad };
        const auto [first, last] = m_byKey.equal_range(key);
        const bool known = std::any_of(first, last, [&](const auto& entry) {
            const auto& [knownBand, way] = entry.second;
            return std::ranges::equal(knownBand->ways[way].second, lines.subspan(1));
        });
        if (!known)
            band.ways.emplace_back(key, std::vector<Digest>(lines.begin() + 1, lines.end()));
    }
    if (band.ways.empty())
        return;
    m_bands.push_front(std::move(band));
    for (std::size_t way = 0; way < m_bands.front().ways.size(); ++way)
        m_byKey.emplace(m_bands.front().ways[way].first, std::pair(m_bands.begin(), way));
    while (m_bands.size() > kMostBands)
        forget(std::prev(m_bands.end()));
}

std::optional<std::string> RecognisedBands::find(std::span<const std::uint8_t> pixels, int width,
    std::uint64_t engineLoad)
{
    const Digest line = digestOf(pixels);
    std::optional<Found> found = find(std::span(&line, 1), width, engineLoad);
    return found ? std::optional(std::move(found->text)) : std::nullopt;
}

void RecognisedBands::remember(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad,
    std::string text)
{
    const Digest line = digestOf(pixels);
    const std::span<const Digest> lines(&line, 1);
    remember(std::span(&lines, 1), width, engineLoad, std::move(text));
}

void RecognisedBands::finishFrame()
{
    const std::lock_guard lock(m_mutex);
    ++m_frame;
    while (!m_bands.empty() && m_bands.back().lastFrame + kFramesRemembered < m_frame)
        forget(std::prev(m_bands.end()));
}

void RecognisedBands::forgetAll()
{
    const std::lock_guard lock(m_mutex);
    m_bands.clear();
    m_byKey.clear();
}

std::size_t RecognisedBands::bandsKept() const
{
    const std::lock_guard lock(m_mutex);
    return m_bands.size();
}

std::uint64_t RecognisedBands::bandsFound() const
{
    const std::lock_guard lock(m_mutex);
    return m_found;
}

RecognisedBands& recognisedBands()
{
    // Never destroyed: a recognition on another thread may outlive the
    // static objects at exit.
    static RecognisedBands* bands = new RecognisedBands;
    return *bands;
}

} // namespace kastorel::cocr
