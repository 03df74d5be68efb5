// The JPEG encoder: which frames it refuses, how it maps the quality, how it
// reads B, G, R, A rows with padding, and that what it returns decodes to
// the frame.
#include "Encoding/StbImageEncoder.h"

#include "CImageWrite.h"
#include "ScopedAllocator.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#include <stb_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace kastorel;
using kastorel::testing::ScopedAllocator;

namespace {

// Colours in the order the decoder returns them, R then G then B.
struct Rgb {
    std::uint8_t r, g, b;
};

// A frame of four coloured quadrants with `padding` bytes of junk after each
// row and the given alpha in every pixel.
CapturedImage quadrantFrame(int width, int height, int padding, std::uint8_t alpha)
{
    const Rgb colours[4] = { { 220, 30, 30 }, { 30, 200, 40 }, { 20, 40, 230 }, { 240, 240, 240 } };
    // Row length in bytes: four per pixel plus padding, so width 40 with padding 12 gives 172.
    const int stride = width * 4 + padding;
    // Every byte starts as the same non-zero filler, which stays in the padding the encoder must
    // skip.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height, 0xA5);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The index picks the quadrant, with the bottom half adding 2 and the right half 1, so
            // in a 64x32 frame the pixel (56, 28) takes colours[3].
            const Rgb& c = colours[(y >= height / 2) * 2 + (x >= width / 2)];
            std::uint8_t* p = &pixels[static_cast<std::size_t>(y) * stride + 4 * x];
            // Bytes are written B, G, R, A, the layout the encoder reads.
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = alpha;
        }
    }
    return CapturedImage(width, height, stride, std::move(pixels));
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const
    {
        // Decoded rows are packed at three bytes per pixel with no padding.
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return { p[0], p[1], p[2] };
    }
};

Decoded decode(const std::vector<std::uint8_t>& jpeg)
{
    Decoded decoded;
    int channels = 0;
    // Asking for 3 channels makes the decoder return RGB whatever the file holds; channels
    // receives the file's own count.
    std::uint8_t* rgb = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &decoded.width,
        &decoded.height, &channels, 3);
    // A failed decode leaves rgb empty.
    if (rgb) {
        decoded.rgb.assign(rgb, rgb + static_cast<std::size_t>(decoded.width) * decoded.height * 3);
        stbi_image_free(rgb);
    }
    return decoded;
}

void expectNear(Rgb actual, Rgb expected)
{
    // A tolerance of 12 per channel allows for the lossy colour conversion and compression of
    // JPEG.
    EXPECT_NEAR(actual.r, expected.r, 12);
    EXPECT_NEAR(actual.g, expected.g, 12);
    EXPECT_NEAR(actual.b, expected.b, 12);
}

} // namespace

TEST(StbImageEncoder, EmptyFramesFailBeforeReachingTheWriter)
{
    std::vector<std::uint8_t> pixels(64, 0);
    // Zero and negative widths or heights must throw with no growth recorded by the allocator.
    for (auto [width, height] : { std::pair { 0, 4 }, { 4, 0 }, { -4, 4 }, { 4, -1 }, { 0, 0 } }) {
        SCOPED_TRACE(::testing::Message() << width << "x" << height);
        ScopedAllocator allocator;
        EXPECT_THROW(StbImageEncoder().encodeJPEG(CapturedImage(width, height, 16, pixels), 0.85), ImageEncodingError);
        EXPECT_EQ(allocator.growths(), 0);
    }
}

TEST(StbImageEncoder, QualityIsRoundedHalfAwayFromZeroAndHeldToOneThroughHundred)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double quality;
        int expected;
    };
    // Worked cases: 0.125 gives 12.5, rounded away from zero to 13; 0.994 gives 99.4, rounded to
    // 99; 0.995 gives 100; NaN maps to 1, and values past either end are held at 1 or 100.
    for (const Case& c : { Case { 1.0, 100 }, { 0.85, 85 }, { 0.7, 70 }, { 0.5, 50 }, { 0.125, 13 }, { 0.004, 1 },
             { 0.0, 1 }, { 1.5, 100 }, { -0.3, 1 }, { 0.995, 100 }, { 0.994, 99 }, { 0.015, 2 }, { nan, 1 },
             { inf, 100 }, { -inf, 1 } }) {
        SCOPED_TRACE(c.quality);
        EXPECT_EQ(StbImageEncoder::writerQuality(c.quality), c.expected);
    }
}

// The encoder's output is the writer's, given the frame as packed R, G, B at
// the mapped quality.
TEST(StbImageEncoder, HandsTheWriterPackedRgbAtTheMappedQuality)
{
    const CapturedImage frame = quadrantFrame(32, 16, 0, 255);
    std::vector<std::uint8_t> rgb;
    // Each B, G, R, A pixel becomes R, G, B with alpha dropped; with no padding the pixels are
    // contiguous, so a step of 4 walks them all.
    for (std::size_t i = 0; i < frame.bytes().size(); i += 4)
        rgb.insert(rgb.end(), { frame.bytes()[i + 2], frame.bytes()[i + 1], frame.bytes()[i] });
    for (auto [quality, writerQuality] : { std::pair { 0.85, 85 }, { 0.125, 13 } }) {
        std::uint8_t* out = nullptr;
        std::int32_t outLen = 0;
        // The writer returns 1 on success, and its buffer is copied before ks_free releases it.
        ASSERT_EQ(ks_write_jpg_to_memory(32, 16, 3, rgb.data(), writerQuality, &out, &outLen), 1);
        const std::vector<std::uint8_t> direct(out, out + outLen);
        ks_free(out);
        // Byte-for-byte equality means the encoder adds nothing to the writer's output and changes
        // nothing in it.
        EXPECT_EQ(StbImageEncoder().encodeJPEG(frame, quality), direct);
    }
}

TEST(StbImageEncoder, OutputDecodesToTheFrameInItsColours)
{
    const std::vector<std::uint8_t> jpeg = StbImageEncoder().encodeJPEG(quadrantFrame(64, 32, 0, 255), 1.0);
    ASSERT_GE(jpeg.size(), 4u);
    // FF D8 and FF D9 are the start and end markers of a JPEG stream.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg.back(), 0xD9);

    const Decoded decoded = decode(jpeg);
    ASSERT_EQ(decoded.width, 64);
    ASSERT_EQ(decoded.height, 32);
    // Samples lie well inside their quadrants, away from the edges where compression mixes
    // neighbouring colours.
    expectNear(decoded.at(8, 4), { 220, 30, 30 }); // top row first, red not swapped with blue
    expectNear(decoded.at(56, 4), { 30, 200, 40 });
    expectNear(decoded.at(8, 28), { 20, 40, 230 });
    expectNear(decoded.at(56, 28), { 240, 240, 240 });
}

TEST(StbImageEncoder, RowPaddingAndAlphaHaveNoEffect)
{
    StbImageEncoder encoder;
    const auto reference = encoder.encodeJPEG(quadrantFrame(40, 24, 0, 255), 0.7);
    // Equal bytes with padding of 12 or 36 and alpha of 0 or 17 show that only width times 4 bytes
    // of each row are read and that the fourth byte of each pixel is ignored.
    EXPECT_EQ(encoder.encodeJPEG(quadrantFrame(40, 24, 12, 255), 0.7), reference);
    EXPECT_EQ(encoder.encodeJPEG(quadrantFrame(40, 24, 0, 0), 0.7), reference);
    EXPECT_EQ(encoder.encodeJPEG(quadrantFrame(40, 24, 36, 17), 0.7), reference);
}

TEST(StbImageEncoder, FailedGrowthInTheWriterFailsTheEncoding)
{
    const CapturedImage frame = quadrantFrame(40, 24, 0, 255);
    ScopedAllocator allocator(3);
    // A failure inside the writer must surface as ImageEncodingError.
    EXPECT_THROW(StbImageEncoder().encodeJPEG(frame, 0.85), ImageEncodingError);
}

TEST(StbImageEncoder, LowerQualityGivesSmallerFiles)
{
    StbImageEncoder encoder;
    const CapturedImage frame = quadrantFrame(128, 96, 0, 255);
    std::size_t previous = std::numeric_limits<std::size_t>::max();
    for (double quality : { 1.0, 0.85, 0.7, 0.5 }) {
        const std::size_t size = encoder.encodeJPEG(frame, quality).size();
        // Each step must be strictly smaller; previous starts at the largest size_t so the first
        // quality always passes.
        EXPECT_LT(size, previous) << quality;
        previous = size;
    }
}
