// The OCR bridge over Tesseract: its output contract, and real text, drawn
// at screen sizes in both themes, coming back.
#include "COcr.h"
#include "RecognisedBands.h"
#include "ScopedEnvironment.h"

#include "support/RenderedText.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

using namespace kastorel;
using namespace kastorel::testing;

namespace {

const std::string kText = "Quarterly budget review on Monday\nOpen the project settings window";

char* const kUntouchedText = reinterpret_cast<char*>(0x1);

struct Recognition {
    std::int32_t result = 0;
    std::optional<std::string> text; // nullopt: no block handed out
    std::int32_t length = -1;
};

Recognition recognize(const CapturedImage& image)
{
    char* block = kUntouchedText;
    std::int32_t length = -1;
    Recognition recognition;
    recognition.result = ks_ocr_recognize_bgra(image.bytes().data(), static_cast<std::int32_t>(image.width()),
        static_cast<std::int32_t>(image.height()), static_cast<std::int32_t>(image.bytesPerRow()), &block, &length);
    recognition.length = length;
    if (block && block != kUntouchedText) {
        recognition.text = std::string(block);
        EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(block));
    }
    ks_ocr_free(block == kUntouchedText ? nullptr : block);
    return recognition;
}

std::string describe(int pixelSize, bool lightOnDark)
{
    return std::to_string(pixelSize) + " px, " + (lightOnDark ? "light on dark" : "dark on light");
}

} // namespace

TEST(TesseractOcr, NullOutputPointerWritesThroughNeither)
{
    const std::vector<std::uint8_t> pixels(16 * 16 * 4, 255);
    char* text = kUntouchedText;
    std::int32_t length = 77;
    EXPECT_EQ(ks_ocr_recognize_bgra(pixels.data(), 16, 16, 64, &text, nullptr), 0);
    EXPECT_EQ(text, kUntouchedText);
    EXPECT_EQ(ks_ocr_recognize_bgra(pixels.data(), 16, 16, 64, nullptr, &length), 0);
    EXPECT_EQ(length, 77);
}

TEST(TesseractOcr, EmptyFrameOrNoPixelsFailsWithClearedOutputs)
{
    const std::vector<std::uint8_t> pixels(16 * 16 * 4, 255);
    struct Case {
        const std::uint8_t* data;
        std::int32_t width, height;
    };
    for (const Case& c : { Case { pixels.data(), 16, 0 }, Case { pixels.data(), 0, 16 },
             Case { pixels.data(), -3, 16 }, Case { pixels.data(), 16, -1 }, Case { nullptr, 16, 16 } }) {
        char* text = kUntouchedText;
        std::int32_t length = 77;
        EXPECT_EQ(ks_ocr_recognize_bgra(c.data, c.width, c.height, 64, &text, &length), 0);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, 0);
        // A caller may hand back whatever it was handed, whatever the
        // result: after a failure that is null, which the release takes.
        ks_ocr_free(text);
    }
}

TEST(TesseractOcr, FrameWithoutTextIsASuccessWithAnEmptyBlock)
{
    const Recognition recognition = recognize(renderText(320, 120, {}));
    EXPECT_EQ(recognition.result, 1);
    EXPECT_EQ(recognition.text, "");
    EXPECT_EQ(recognition.length, 0);
}

TEST(TesseractOcr, ScreenSizedTextComesBackInBothThemes)
{
    const std::vector<std::string> words = wordsOf(kText);
    for (int pixelSize : { 12, 14, 16 }) {
        for (bool lightOnDark : { false, true }) {
            SCOPED_TRACE(describe(pixelSize, lightOnDark));
            const Recognition recognition
                = recognize(renderText(720, 110, { { kText, 12, 36, pixelSize, lightOnDark } }, 0, lightOnDark));
            ASSERT_EQ(recognition.result, 1);
            ASSERT_TRUE(recognition.text);
            EXPECT_EQ(shareOfWordsFound(words, *recognition.text), 1.0) << *recognition.text;
        }
    }
}

TEST(TesseractOcr, RowPaddingIsNeverRead)
{
    const TextBlock block { "Download the weekly sales report", 12, 30, 14, false };
    const Recognition tight = recognize(renderText(480, 48, { block }));
    const Recognition padded = recognize(renderText(480, 48, { block }, 36));
    ASSERT_EQ(tight.result, 1);
    EXPECT_EQ(shareOfWordsFound(wordsOf(block.text), tight.text.value_or("")), 1.0) << tight.text.value_or("");
    EXPECT_EQ(padded.result, 1);
    EXPECT_EQ(padded.text, tight.text);
}

TEST(TesseractOcr, RecognisesOnAnyThread)
{
    const CapturedImage image = renderText(480, 48, { { "Restore the backup folder", 12, 30, 14, false } });
    Recognition fromThread;
    std::thread([&] { fromThread = recognize(image); }).join();
    EXPECT_EQ(fromThread.result, 1);
    EXPECT_EQ(fromThread.text, recognize(image).text);
}

TEST(TesseractOcr, AnEngineUsedAgainCarriesNothingFromOneFrameToTheNext)
{
    const CapturedImage first = renderText(720, 110, { { kText, 12, 36, 14, true } }, 0, true);
    const CapturedImage second = renderText(480, 48, { { "Restore the backup folder", 12, 30, 12, false } });
    const Recognition before = recognize(first);
    ASSERT_EQ(before.result, 1);
    EXPECT_EQ(recognize(second).result, 1);
    EXPECT_EQ(recognize(first).text, before.text);
}

TEST(TesseractOcr, ThreadsRecognisingAtOnceEachGetTheirText)
{
    const CapturedImage image = renderText(720, 110, { { kText, 12, 36, 14, false } });
    const std::optional<std::string> alone = recognize(image).text;
    ASSERT_TRUE(alone);
    std::vector<Recognition> results(4);
    {
        std::vector<std::jthread> threads;
        for (Recognition& result : results)
            threads.emplace_back([&] { result = recognize(image); });
    }
    for (const Recognition& result : results) {
        EXPECT_EQ(result.result, 1);
        EXPECT_EQ(result.text, alone);
    }
}

TEST(TesseractOcr, AModelReplacedOnDiskTakesEffectAtTheNextCall)
{
    TemporaryDirectory folder;
    const std::filesystem::path model = folder / "eng.traineddata";
    const auto installRealModel = [&] {
        std::filesystem::remove(model);
        std::filesystem::create_symlink(std::filesystem::path(KASTOREL_TESSDATA_FOLDER) / "eng.traineddata", model);
    };
    installRealModel();
    ScopedEnvironment environment;
    environment.set("TESSDATA_PREFIX", folder.path().c_str());
    environment.set("LANGUAGE", nullptr);
    environment.set("LC_ALL", "en_GB.UTF-8");
    const CapturedImage image = renderText(480, 48, { { "Restore the backup", 12, 30, 14, false } });
    EXPECT_EQ(recognize(image).result, 1);

    std::filesystem::remove(model);
    std::ofstream(model) << "not a model";
    EXPECT_EQ(ks_ocr_available(), 0);
    EXPECT_EQ(recognize(image).result, 0);

    installRealModel();
    EXPECT_EQ(ks_ocr_available(), 1);
    EXPECT_EQ(shareOfWordsFound({ "Restore", "the", "backup" }, recognize(image).text.value_or("")), 1.0);
}

TEST(TesseractOcr, OnlyTheBandsThatChangedAreReadAgainAndTheTextIsWhatAFreshReadingGives)
{
    const TextBlock unchanged { "Quarterly budget review on Monday\nOpen the project settings window\n"
                                "Restore the weekly backup folder\nSend the invoice to the customer",
        12, 30, 14, false };
    const CapturedImage before = renderText(720, 360, { unchanged, { "Download the sales report", 12, 280, 14, false } });
    const CapturedImage after = renderText(720, 360, { unchanged, { "Upload the meeting notes", 12, 280, 14, false } });
    cocr::RecognisedBands& bands = cocr::recognisedBands();
    bands.forgetAll();
    ASSERT_EQ(recognize(before).result, 1);
    const std::uint64_t foundBefore = bands.bandsFound();
    const Recognition reused = recognize(after);
    EXPECT_EQ(bands.bandsFound() - foundBefore, 1u);
    bands.forgetAll();
    const Recognition fresh = recognize(after);
    ASSERT_EQ(fresh.result, 1);
    EXPECT_EQ(reused.text, fresh.text);
    EXPECT_EQ(shareOfWordsFound(wordsOf(unchanged.text + " Upload the meeting notes"), fresh.text.value_or("")), 1.0)
        << fresh.text.value_or("");
}

TEST(TesseractOcr, AvailableWithTheInstalledEnglishModel)
{
    EXPECT_EQ(ks_ocr_available(), 1);
}

TEST(TesseractOcr, NoModelMeansNoEngine)
{
    TemporaryDirectory emptyFolder;
    ScopedEnvironment environment;
    environment.set("TESSDATA_PREFIX", emptyFolder.path().c_str());
    EXPECT_EQ(ks_ocr_available(), 0);
    const Recognition recognition = recognize(renderText(480, 48, { { "Restore the backup", 12, 30, 14, false } }));
    EXPECT_EQ(recognition.result, 0);
    EXPECT_FALSE(recognition.text);
    EXPECT_EQ(recognition.length, 0);
}

TEST(TesseractOcr, FallsBackToTheFirstInstalledModelWhenTheProfileLanguageIsMissing)
{
    TemporaryDirectory folder;
    std::filesystem::create_symlink(std::filesystem::path(KASTOREL_TESSDATA_FOLDER) / "eng.traineddata",
        folder / "eng.traineddata");
    ScopedEnvironment environment;
    environment.set("TESSDATA_PREFIX", folder.path().c_str());
    environment.set("LANGUAGE", nullptr);
    environment.set("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(ks_ocr_available(), 1);
    const Recognition recognition = recognize(renderText(480, 48, { { "Restore the backup", 12, 30, 14, false } }));
    EXPECT_EQ(recognition.result, 1);
    EXPECT_EQ(shareOfWordsFound({ "Restore", "the", "backup" }, recognition.text.value_or("")), 1.0);
}
