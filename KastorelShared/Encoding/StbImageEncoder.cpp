// Frames arrive as B, G, R, A rows with padding; the writer wants packed
// R, G, B rows. The repacked copy lives only for the call, and the writer's
// buffer is copied out and released before returning, so nothing from the
// bridge outlives the call.
#include "Encoding/StbImageEncoder.h"

#include "CImageWrite.h"

#include <cmath>
#include <memory>

namespace kastorel {

namespace {

std::vector<std::uint8_t> packedRGB(const CapturedImage& image)
{
    const auto width = static_cast<std::size_t>(image.width());
    const auto height = static_cast<std::size_t>(image.height());
    const std::uint8_t* pixels = image.bytes().data();

    std::vector<std::uint8_t> rgb;
    rgb.reserve(width * height * 3);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + y * static_cast<std::size_t>(image.bytesPerRow());
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* bgra = row + 4 * x;
            rgb.insert(rgb.end(), { bgra[2], bgra[1], bgra[0] });
        }
    }
    return rgb;
}

struct BridgeBufferRelease {
    void operator()(std::uint8_t* block) const { ks_free(block); }
};

} // namespace

int StbImageEncoder::writerQuality(double quality)
{
    // Compared before rounding so that NaN and huge values need no integer
    // conversion: NaN and anything below 1 give 1.
    const double hundredths = quality * 100.0;
    if (!(hundredths >= 1.0))
        return 1;
    if (hundredths >= 100.0)
        return 100;
    return static_cast<int>(std::lround(hundredths)); // halves away from zero
}

std::vector<std::uint8_t> StbImageEncoder::encodeJPEG(const CapturedImage& image, double quality)
{
    if (image.width() <= 0 || image.height() <= 0)
        throw ImageEncodingError();

    const std::vector<std::uint8_t> rgb = packedRGB(image);
    std::uint8_t* out = nullptr;
    std::int32_t outLen = 0;
    const std::int32_t written = ks_write_jpg_to_memory(static_cast<std::int32_t>(image.width()),
        static_cast<std::int32_t>(image.height()), 3, rgb.data(), writerQuality(quality), &out, &outLen);
    const std::unique_ptr<std::uint8_t, BridgeBufferRelease> owned(out);
    if (written == 0 || !out || outLen <= 0)
        throw ImageEncodingError();
    return std::vector<std::uint8_t>(out, out + outLen);
}

} // namespace kastorel
