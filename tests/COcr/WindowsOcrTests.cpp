// The OCR bridge of the Windows build has no recogniser: it says so, and a
// recognition fails with its outputs set to empty, keeping the bridge's
// contract on null outputs.
#include "COcr.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WindowsOcrTest, NoRecogniserIsAvailable)
{
    EXPECT_EQ(ks_ocr_available(), 0);
}

TEST(WindowsOcrTest, RecognitionFailsWithEmptyOutputs)
{
    const std::vector<uint8_t> frame(8 * 4 * 4, 0xFF);
    char text[] = "stale";
    char* out = text;
    int32_t length = 5;
    EXPECT_EQ(ks_ocr_recognize_bgra(frame.data(), 8, 4, 32, &out, &length), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0);
    ks_ocr_free(out);
}

TEST(WindowsOcrTest, ANullOutputPointerWritesNothing)
{
    const std::vector<uint8_t> frame(8 * 4 * 4, 0xFF);
    char text[] = "stale";
    char* out = text;
    int32_t length = 5;
    EXPECT_EQ(ks_ocr_recognize_bgra(frame.data(), 8, 4, 32, nullptr, &length), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(ks_ocr_recognize_bgra(frame.data(), 8, 4, 32, &out, nullptr), 0);
    EXPECT_EQ(out, text);
}
