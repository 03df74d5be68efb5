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
    const auto [first, last] = m_byKey.equal_range(band->key);
    const auto entry = std::find_if(first, last, [&](const auto& byKey) { return byKey.second == band; });
    if (entry != last)
        m_byKey.erase(entry);
    m_bands.erase(band);
}

std::optional<RecognisedBands::Found> RecognisedBands::find(std::span<const Digest> lines, int width,
    std::uint64_t engineLoad)
{
    if (lines.empty())
        return std::nullopt;
    const Key key { lines.front(), width, engineLoad };
    const std::lock_guard lock(m_mutex);
    std::optional<Bands::iterator> best;
    const auto [first, last] = m_byKey.equal_range(key);
    for (auto entry = first; entry != last; ++entry) {
        const std::vector<Digest>& following = entry->second->followingLines;
        const bool matches = following.size() < lines.size()
            && std::equal(following.begin(), following.end(), lines.begin() + 1);
        if (matches && (!best || following.size() > (*best)->followingLines.size()))
            best = entry->second;
    }
    if (!best)
        return std::nullopt;
    const Bands::iterator band = *best;
    band->lastFrame = m_frame;
    ++m_found;
    m_bands.splice(m_bands.begin(), m_bands, band);
    return Found { band->text, band->followingLines.size() + 1 };
}

void RecognisedBands::remember(std::span<const Digest> lines, int width, std::uint64_t engineLoad,
    std::string text)
{
    if (lines.empty())
        return;
    const Key key { lines.front(), width, engineLoad };
    const std::lock_guard lock(m_mutex);
    const auto [first, last] = m_byKey.equal_range(key);
    const bool known = std::any_of(first, last, [&](const auto& entry) {
        return std::ranges::equal(entry.second->followingLines, lines.subspan(1));
    });
    if (known)
        return;
    m_bands.push_front({ key, std::vector<Digest>(lines.begin() + 1, lines.end()), std::move(text), m_frame });
    m_byKey.emplace(key, m_bands.begin());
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
    remember(std::span(&line, 1), width, engineLoad, std::move(text));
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
