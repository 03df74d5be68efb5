// The image-writer bridge: its output contract, the growth rule of its
// buffer, and what happens to the partial output when a growth fails.
#include "CImageWrite.h"
#include "CImageWritePrivate.h"
#include "ScopedAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

using kastorel::testing::ScopedAllocator;

namespace {

// A small image with detail, so the entropy coder has work to do.
std::vector<std::uint8_t> noisyRGB(int width, int height)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t state = 12345;
    for (auto& byte : rgb) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return rgb;
}

uint8_t* const kUntouched = reinterpret_cast<uint8_t*>(0x1);

} // namespace

TEST(ImageWriteBridge, WritesACompleteJpegFile)
{
    const auto rgb = noisyRGB(64, 48);
    uint8_t* out = kUntouched;
    int32_t outLen = -5;
    ASSERT_EQ(ks_write_jpg_to_memory(64, 48, 3, rgb.data(), 90, &out, &outLen), 1);
    ASSERT_NE(out, nullptr);
    ASSERT_GT(outLen, 4);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    EXPECT_EQ(out[outLen - 2], 0xFF);
    EXPECT_EQ(out[outLen - 1], 0xD9);
    ks_free(out);
}

TEST(ImageWriteBridge, NullOutputPointerWritesThroughNeither)
{
    const auto rgb = noisyRGB(8, 8);
    uint8_t* out = kUntouched;
    int32_t outLen = 77;
    EXPECT_EQ(ks_write_jpg_to_memory(8, 8, 3, rgb.data(), 90, nullptr, &outLen), 0);
    EXPECT_EQ(outLen, 77);
    EXPECT_EQ(ks_write_jpg_to_memory(8, 8, 3, rgb.data(), 90, &out, nullptr), 0);
    EXPECT_EQ(out, kUntouched);
}

TEST(ImageWriteBridge, RefusedImageClearsOutputsAndAllocatesNothing)
{
    const auto rgb = noisyRGB(8, 8);
    struct Case {
        int32_t w, h, comp;
        const uint8_t* data;
    };
    for (const Case& c : { Case { 0, 8, 3, rgb.data() }, Case { 8, 0, 3, rgb.data() },
             Case { 8, 8, 0, rgb.data() }, Case { 8, 8, 5, rgb.data() }, Case { 8, 8, 3, nullptr } }) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " comp " << c.comp);
        ScopedAllocator allocator;
        uint8_t* out = kUntouched;
        int32_t outLen = 77;
        EXPECT_EQ(ks_write_jpg_to_memory(c.w, c.h, c.comp, c.data, 90, &out, &outLen), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(outLen, 0);
        EXPECT_EQ(allocator.growths(), 0);
        // A caller may hand back whatever it was handed, whatever the
        // result: after a failure that is null, which the release takes.
        ks_free(out);
    }
}

TEST(ImageWriteBridge, BufferStartsAtTheFirstChunkAndAtLeastDoubles)
{
    ks_buf buf = { nullptr, 0, 0, 0 };
    std::vector<uint8_t> chunk(200);
    std::iota(chunk.begin(), chunk.end(), 0);
    struct Step {
        int32_t size, len, cap;
    };
    // The capacity becomes the larger of twice the old one and what is needed.
    for (const Step& step : { Step { 10, 10, 10 }, Step { 1, 11, 20 }, Step { 9, 20, 20 }, Step { 15, 35, 40 },
             Step { 100, 135, 135 }, Step { 0, 135, 135 } }) {
        SCOPED_TRACE(step.size);
        ks_collect(&buf, chunk.data(), step.size);
        EXPECT_EQ(buf.len, step.len);
        EXPECT_EQ(buf.cap, step.cap);
        EXPECT_EQ(buf.failed, 0);
    }
    // The chunks follow one another unchanged.
    std::vector<uint8_t> expected;
    for (int32_t size : { 10, 1, 9, 15, 100 })
        expected.insert(expected.end(), chunk.begin(), chunk.begin() + size);
    EXPECT_EQ(std::vector<uint8_t>(buf.data, buf.data + buf.len), expected);
    std::free(buf.data);
}

TEST(ImageWriteBridge, AfterAFailedGrowthTheRestIsDropped)
{
    ks_buf buf = { nullptr, 0, 0, 0 };
    uint8_t bytes[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    {
        ScopedAllocator allocator(2);
        ks_collect(&buf, bytes, 4);
        ks_collect(&buf, bytes + 4, 4); // needs the second growth, which fails
    }
    EXPECT_EQ(buf.failed, 1);
    ASSERT_NE(buf.data, nullptr); // the old block stays for the caller to free
    EXPECT_EQ(buf.len, 4);
    EXPECT_EQ(buf.cap, 4);
    ks_collect(&buf, bytes, 1); // would fit a fresh growth, but is dropped
    EXPECT_EQ(buf.len, 4);
    EXPECT_EQ(std::vector<uint8_t>(buf.data, buf.data + 4), std::vector<uint8_t>({ 1, 2, 3, 4 }));
    std::free(buf.data);
}

// Near the 32-bit limit of the buffer's length and capacity: doubling never
// asks for more than the limit, and a chunk that would pass it fails the
// output instead of wrapping around. Every growth here is refused, so the
// stand-in block is never written.
TEST(ImageWriteBridge, GrowthNearTheLengthLimitNeverOverflows)
{
    constexpr int32_t limit = std::numeric_limits<int32_t>::max();
    uint8_t byte[2] = { 1, 2 };
    auto* standIn = reinterpret_cast<unsigned char*>(byte);
    struct Case {
        int32_t len, cap, size;
        bool growthTried;
    };
    for (const Case& c : { Case { 0x6000'0000, 0x6000'0000, 1, true }, Case { limit - 1, limit - 1, 1, true },
             Case { limit - 1, limit - 1, 2, false }, Case { limit, limit, 1, false } }) {
        SCOPED_TRACE(testing::Message() << c.len << " + " << c.size);
        ScopedAllocator allocator(1);
        ks_buf buf = { standIn, c.len, c.cap, 0 };
        ks_collect(&buf, byte, c.size);
        EXPECT_EQ(buf.failed, 1);
        EXPECT_EQ(buf.data, standIn);
        EXPECT_EQ(buf.len, c.len);
        EXPECT_EQ(buf.cap, c.cap);
        EXPECT_EQ(allocator.growths(), c.growthTried ? 1 : 0);
        if (c.growthTried) {
            EXPECT_GE(allocator.lastRequest(), static_cast<std::size_t>(c.len) + c.size);
            EXPECT_LE(allocator.lastRequest(), static_cast<std::size_t>(limit));
        }
    }
}

// Fails the first growth, one in the middle, and the last one; the partial
// output is freed each time (the leak checker of the sanitizer build sees it).
TEST(ImageWriteBridge, FailedGrowthReturnsZeroAndFreesThePartialOutput)
{
    const auto rgb = noisyRGB(64, 48);
    int allGrowths = 0;
    {
        ScopedAllocator counting;
        uint8_t* out = nullptr;
        int32_t outLen = 0;
        ASSERT_EQ(ks_write_jpg_to_memory(64, 48, 3, rgb.data(), 90, &out, &outLen), 1);
        ks_free(out);
        allGrowths = counting.growths();
    }
    ASSERT_GT(allGrowths, 3);
    for (int failing : { 1, allGrowths / 2, allGrowths }) {
        SCOPED_TRACE(failing);
        ScopedAllocator allocator(failing);
        uint8_t* out = kUntouched;
        int32_t outLen = 77;
        EXPECT_EQ(ks_write_jpg_to_memory(64, 48, 3, rgb.data(), 90, &out, &outLen), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(outLen, 0);
        EXPECT_EQ(allocator.growths(), failing); // no growth is tried after the failed one
        ks_free(out);
    }
}
