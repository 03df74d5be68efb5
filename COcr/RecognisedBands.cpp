// Bands are found by a hash of their pixels and then compared byte for
// byte, so two different bands never share a text, however their hashes
// fall.
#include "RecognisedBands.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace kastorel::cocr {

namespace {

std::size_t hashOf(std::span<const std::uint8_t> pixels, int width)
{
    const std::string_view bytes(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return std::hash<std::string_view> {}(bytes) ^ (static_cast<std::size_t>(width) * 0x9e3779b97f4a7c15ull);
}

} // namespace

RecognisedBands::Bands::iterator RecognisedBands::locate(std::span<const std::uint8_t> pixels, int width,
    std::uint64_t engineLoad, std::size_t hash)
{
    const auto [begin, end] = m_byHash.equal_range(hash);
    for (auto entry = begin; entry != end; ++entry) {
        const Band& band = *entry->second;
        if (band.width == width && band.engineLoad == engineLoad && std::ranges::equal(band.pixels, pixels))
            return entry->second;
    }
    return m_bands.end();
}

void RecognisedBands::forget(Bands::iterator band)
{
    const auto [begin, end] = m_byHash.equal_range(band->hash);
    for (auto entry = begin; entry != end; ++entry) {
        if (entry->second == band) {
            m_byHash.erase(entry);
            break;
        }
    }
    m_bytes -= band->pixels.size();
    m_bands.erase(band);
}

std::optional<std::string> RecognisedBands::find(std::span<const std::uint8_t> pixels, int width,
    std::uint64_t engineLoad)
{
    const std::size_t hash = hashOf(pixels, width);
    const std::lock_guard lock(m_mutex);
    const auto band = locate(pixels, width, engineLoad, hash);
    if (band == m_bands.end())
        return std::nullopt;
    band->lastFrame = m_frame;
    ++m_found;
    m_bands.splice(m_bands.begin(), m_bands, band);
    return band->text;
}

void RecognisedBands::remember(std::span<const std::uint8_t> pixels, int width, std::uint64_t engineLoad,
    std::string text)
{
    if (pixels.size() > kMostBytes)
        return;
    const std::size_t hash = hashOf(pixels, width);
    const std::lock_guard lock(m_mutex);
    if (locate(pixels, width, engineLoad, hash) != m_bands.end())
        return;
    m_bands.push_front(
        { width, engineLoad, std::vector<std::uint8_t>(pixels.begin(), pixels.end()), std::move(text), m_frame, hash });
    m_byHash.emplace(hash, m_bands.begin());
    m_bytes += pixels.size();
    while (m_bytes > kMostBytes)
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
    m_byHash.clear();
    m_bytes = 0;
}

std::size_t RecognisedBands::bytesKept() const
{
    const std::lock_guard lock(m_mutex);
    return m_bytes;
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
