// One captured frame: B, G, R, A bytes per pixel, rows top-down,
// `bytesPerRow` apart. Frames are large, so copies share one pixel buffer,
// which nobody writes after construction.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kastorel {

class CapturedImage {
public:
    using PixelBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;

    CapturedImage(std::int64_t width, std::int64_t height, std::int64_t bytesPerRow, PixelBuffer pixels)
        : m_width(width)
        , m_height(height)
        , m_bytesPerRow(bytesPerRow)
        , m_pixels(pixels ? std::move(pixels) : std::make_shared<const std::vector<std::uint8_t>>())
    {
    }

    CapturedImage(std::int64_t width, std::int64_t height, std::int64_t bytesPerRow, std::vector<std::uint8_t> pixels)
        : CapturedImage(width, height, bytesPerRow,
              std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels)))
    {
    }

    std::int64_t width() const { return m_width; }
    std::int64_t height() const { return m_height; }
    std::int64_t bytesPerRow() const { return m_bytesPerRow; }
    // Shares the buffer; never copies it.
    const PixelBuffer& pixels() const { return m_pixels; }
    std::span<const std::uint8_t> bytes() const { return *m_pixels; }

    friend bool operator==(const CapturedImage& a, const CapturedImage& b)
    {
        if (a.m_width != b.m_width || a.m_height != b.m_height || a.m_bytesPerRow != b.m_bytesPerRow)
            return false;
        return a.m_pixels == b.m_pixels || *a.m_pixels == *b.m_pixels;
    }

private:
    std::int64_t m_width;
    std::int64_t m_height;
    std::int64_t m_bytesPerRow;
    PixelBuffer m_pixels;
};

} // namespace kastorel
