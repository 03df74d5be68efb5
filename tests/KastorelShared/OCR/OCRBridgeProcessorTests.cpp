// What the processor makes of the bridge's answers: failures give the empty
// text, the block is decoded up to its NUL with U+FFFD for ill-formed
// UTF-8, normalised, and released exactly once.
#include "FakeOcrBridge.h"

#include "OCR/NoOpOCRProcessor.h"
#include "OCR/OCRBridgeProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kastorel;
using kastorel::testing::FakeOcrBridge;

namespace {

// SetUp replaces the one shared fake with a fresh one, so scripted answers and counters never
// carry over between tests.
class OCRBridgeProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { FakeOcrBridge::current() = FakeOcrBridge(); }
    FakeOcrBridge& bridge() { return FakeOcrBridge::current(); }

    // 3 by 2 pixels at 16 bytes per row gives 32 bytes, each holding 200.
    CapturedImage frame { 3, 2, 16, std::vector<std::uint8_t>(32, 200) };
};

} // namespace

TEST_F(OCRBridgeProcessorTest, PassesTheFrameByAddress)
{
    bridge().text = std::string("x");
    OCRBridgeProcessor().recognizeText(frame);
    EXPECT_EQ(bridge().recognizeCalls, 1);
    // The recorded pointer equals bytes().data(), so the bridge reads the frame's own buffer and
    // not a copy.
    EXPECT_EQ(bridge().data, frame.bytes().data());
    EXPECT_EQ(bridge().width, 3);
    EXPECT_EQ(bridge().height, 2);
    EXPECT_EQ(bridge().bytesPerRow, 16);
}

TEST_F(OCRBridgeProcessorTest, DecodesNormalisesAndReleasesTheBlockOnce)
{
    struct Case {
        const char* name;
        std::string block;
        std::int32_t reportedLength;
        std::string expected;
    };
    // The reported length is ignored in favour of the NUL: 7 still gives abc, and 2 still gives
    // the whole word. The empty text is still a block that must be freed.
    const Case cases[] = {
        { "plain", "Quarterly report", -1, "Quarterly report" },
        { "CJK spaces go", "\xE6\xBC\xA2 \xE5\xAD\x97", -1, "\xE6\xBC\xA2\xE5\xAD\x97" },
        { "ill-formed bytes", "a\xFF" "b\xE6\xBC", -1, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" },
        { "overlong form", "\xC0\xAF!", -1, "\xEF\xBF\xBD\xEF\xBF\xBD!" },
        { "stops at the first NUL", std::string("abc\0def", 7), 7, "abc" },
        { "length not trusted", "Gr\xC3\xBC\xC3\x9F" "e", 2, "Gr\xC3\xBC\xC3\x9F" "e" },
        { "no text", "", -1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is called again for each case, since all cases share one test and the counters
        // would otherwise add up.
        SetUp();
        bridge().text = c.block;
        bridge().reportedLength = c.reportedLength;
        EXPECT_EQ(OCRBridgeProcessor().recognizeText(frame), c.expected);
        EXPECT_EQ(bridge().freeCalls, 1);
        // Comparing addresses shows the processor freed the very block it was given.
        EXPECT_EQ(bridge().freedBlock, bridge().handedOutBlock);
    }
}

TEST_F(OCRBridgeProcessorTest, FailureGivesTheEmptyText)
{
    // After SetUp the text is unset, so a failed call hands out no block and nothing may be freed.
    bridge().result = 0;
    EXPECT_EQ(OCRBridgeProcessor().recognizeText(frame), "");
    EXPECT_EQ(bridge().freeCalls, 0);
}

TEST_F(OCRBridgeProcessorTest, SuccessWithoutABlockGivesTheEmptyTextAndReleasesNothing)
{
    bridge().result = 1;
    bridge().text.reset();
    EXPECT_EQ(OCRBridgeProcessor().recognizeText(frame), "");
    EXPECT_EQ(bridge().freeCalls, 0);
}

TEST_F(OCRBridgeProcessorTest, FrameBeyondThirtyTwoBitsNeverReachesTheBridge)
{
    // huge is one past the int32 maximum, and -huge - 1 is one below the int32 minimum, so the
    // check is tried at both ends for stride and at the top end for width and height.
    const std::int64_t huge = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    bridge().text = "never";
    for (const CapturedImage& image : { CapturedImage(huge, 1, 16, nullptr), CapturedImage(1, huge, 16, nullptr),
             CapturedImage(1, 1, huge, nullptr), CapturedImage(1, 1, -huge - 1, nullptr) }) {
        EXPECT_EQ(OCRBridgeProcessor().recognizeText(image), "");
    }
    // Zero calls shows the size check comes before the bridge, so the null pixel pointers are
    // never passed on.
    EXPECT_EQ(bridge().recognizeCalls, 0);
}

TEST_F(OCRBridgeProcessorTest, AvailabilityIsAskedOfTheBridgeOnEveryRead)
{
    // Any non-zero answer counts as available, as 2 shows; changing the answer on each pass fails
    // a processor that cached it.
    for (auto [answer, expected] : { std::pair { 1, true }, { 0, false }, { 2, true } }) {
        bridge().available = answer;
        EXPECT_EQ(OCRBridgeProcessor::isAvailable(), expected) << answer;
    }
}

TEST(NoOpOCRProcessor, GivesTheEmptyTextForAnyFrame)
{
    NoOpOCRProcessor processor;
    EXPECT_EQ(processor.recognizeText(CapturedImage(0, 0, 0, nullptr)), "");
    EXPECT_EQ(processor.recognizeText(CapturedImage(2, 1, 8, std::vector<std::uint8_t>(8, 0))), "");
}
