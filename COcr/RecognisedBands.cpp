// Only a digest of each band is kept, not its pixels: a frame's bands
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

RecognisedBands::Key RecognisedBands::keyOf(std::span<const std::uint8_t> pixels, int width,
    std::uint64_t engineLoad)
{
    Key key { {}, width, engineLoad };
    const std::unique_ptr<GChecksum, ChecksumRelease> checksum(g_checksum_new(G_CHECKSUM_SHA256));
    // g_checksum_update takes a signed length: a band of a frame never
    // comes near it, but feed it in pieces all the same.
    constexpr std::size_t kPiece = std::size_t { 1 } << 30;
    for (std::size_t offset = 0; offset < pixels.size(); offset += kPiece) {
        const std::size_t length = std::min(kPiece, pixels.size() - offset);
        g_checksum_update(checksum.get(), pixels.data() + offset, static_cast<gssize>(length));
    }
    gsize length = key.digest.size();
    g_checksum_get_digest(checksum.get(), key.digest.data(), &length);
    return key;
}

void RecognisedBands::forget(Bands::iterator band)
{
    m_byKey.erase(band->key);
    m_bands.erase(band);
}

std::optional<std::string> RecognisedBands::find(std::span<const std::uint8_t> pixels, int width,
    std::uint64_t engineLoad)
{
    const Key key = keyOf(pixels, width, engineLoad);
    const std::lock_guard lock(m_mutex);
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end())
        return std::nullopt;
    const Bands::iterator band = found->second;
    band->lastFrame = m_frame;
    ++m_found;
    m_bands.splice(m_bands.begin(), m_bands, band);
    return band->text;
}

void RecognisedBands::remember(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad,
    std::string text)
{
    const Key key = keyOf(pixels, width, engineLoad);
    const std::lock_guard lock(m_mutex);
    if (m_byKey.contains(key))
        return;
    m_bands.push_front({ key, std::move(text), m_frame });
    m_byKey.emplace(key, m_bands.begin());
    while (m_bands.size() > kMostBands)
        forget(std::prev(m_bands.end()));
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
