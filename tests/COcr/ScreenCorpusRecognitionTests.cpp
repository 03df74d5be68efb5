// Every kind of screen in the corpus is read through the program's own
// path (the bridge, then the normaliser). The floor lies well below what the
// benchmark measures, so the test holds on any run, yet a screen whose
// table, form or dark panel goes unread falls far below it.
#include "OCR/OCRBridgeProcessor.h"

#include "support/ScreenCorpus.h"

#include <gtest/gtest.h>

using namespace kastorel;
using namespace kastorel::testing;

namespace {

constexpr double kRecallFloor = 0.8;

class ScreenCorpusRecognition : public ::testing::TestWithParam<std::string> { };

TEST_P(ScreenCorpusRecognition, ReadsMostWordsOfTheScreen)
{
    const CorpusScreen screen = corpusScreen(GetParam());
    ASSERT_GT(screen.words.size(), 200u);
    const std::string text = OCRBridgeProcessor().recognizeText(screen.image);
    EXPECT_GE(shareOfWordsFound(screen.words, text), kRecallFloor) << text;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ScreenCorpusRecognition, ::testing::ValuesIn(corpusScreenNames()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
