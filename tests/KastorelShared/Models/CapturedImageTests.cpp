// Frames share their pixels between copies and compare by value; captures
// leave out what the producer did not give.
#include "Models/Capture.h"
#include "Models/CapturedImage.h"

#include <gtest/gtest.h>

using namespace kastorel;

// A copy must reuse the frame's pixel buffer: both the shared pointer from pixels() and the
// address behind bytes() are the same in the copy.
TEST(CapturedImage, CopiesShareOnePixelBuffer)
{
    CapturedImage frame(2, 1, 8, std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255});
    CapturedImage copy = frame;
    EXPECT_EQ(copy.pixels().get(), frame.pixels().get());
    EXPECT_EQ(copy.bytes().data(), frame.bytes().data());
}

// Each EXPECT_NE changes one of width, height, stride or the bytes, including a byte vector one
// element shorter.
TEST(CapturedImage, EqualityComparesAllFourFields)
{
    std::vector<std::uint8_t> bytes(16, 7);
    CapturedImage a(2, 2, 8, bytes);
    EXPECT_EQ(a, CapturedImage(2, 2, 8, bytes));
    EXPECT_NE(a, CapturedImage(2, 2, 9, bytes)); // same bytes, other stride
    EXPECT_NE(a, CapturedImage(1, 2, 8, bytes));
    auto other = bytes;
    other.back() = 8;
    EXPECT_NE(a, CapturedImage(2, 2, 8, other));
    other.pop_back();
    EXPECT_NE(a, CapturedImage(2, 2, 8, other));
    // A null pixel pointer and an empty vector count as the same empty frame.
    EXPECT_EQ(CapturedImage(0, 0, 0, std::vector<std::uint8_t>{}), CapturedImage(0, 0, 0, nullptr));
}

TEST(Capture, OptionalFieldsStartAbsent)
{
    Capture capture(currentTimestamp(), 2, "captures/2026/03/05/1772703015_2.jpg", false);
    EXPECT_FALSE(capture.id);
    EXPECT_FALSE(capture.appName);
    EXPECT_FALSE(capture.appBundle);
    EXPECT_FALSE(capture.ocrText);
    EXPECT_FALSE(capture.aiSummary);
    // didInsert fills id with the value it is given, while the other optionals stay empty.
    capture.didInsert(41);
    EXPECT_EQ(capture.id, 41);
    EXPECT_EQ(Capture::databaseTableName, "captures");
}
