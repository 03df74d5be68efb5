// The processors over the real bridge: a rendered frame's words reach the
// caller, and a frame without text gives the empty text.
#include "OCR/NoOpOCRProcessor.h"
#include "OCR/OCRBridgeProcessor.h"

#include "support/RenderedText.h"

#include <gtest/gtest.h>

using namespace kastorel;
using namespace kastorel::testing;

TEST(OCRBridgeProcessorRecognition, ReturnsTheWordsOfTheFrame)
{
    ASSERT_TRUE(OCRBridgeProcessor::isAvailable());
    const std::string text = "Open the settings window\nReview the invoice for March";
    const std::string recognised
        = OCRBridgeProcessor().recognizeText(renderText(640, 80, { { text, 12, 28, 14, false } }, 20));
    EXPECT_EQ(shareOfWordsFound(wordsOf(text), recognised), 1.0) << recognised;
}

TEST(OCRBridgeProcessorRecognition, FrameWithoutTextGivesTheEmptyText)
{
    EXPECT_EQ(OCRBridgeProcessor().recognizeText(renderText(200, 80, {})), "");
    EXPECT_EQ(OCRBridgeProcessor().recognizeText(CapturedImage(0, 10, 0, nullptr)), "");
}

TEST(OCRBridgeProcessorRecognition, NoOpProcessorIgnoresTheText)
{
    EXPECT_EQ(NoOpOCRProcessor().recognizeText(renderText(200, 48, { { "Settings", 12, 30, 14, false } })), "");
}
