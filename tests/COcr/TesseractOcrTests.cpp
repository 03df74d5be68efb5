// The OCR bridge over Tesseract: its output contract, and real text, drawn
// at screen sizes in both themes, coming back.
#include "COcr.h"
#include "RecognisedBands.h"
#include "ScopedEnvironment.h"

#include "support/RenderedText.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <numeric>
#include <fstream>
#include <thread>

using namespace kastorel;
using namespace kastorel::testing;

namespace {

// The ground truth for the word checks: two lines of ordinary words, split by wordsOf.
const std::string kText = "Quarterly budget review on Monday\nOpen the project settings window";

// A non-null pointer that is only ever compared, never read or released. It shows whether the
// bridge wrote an output or left it alone.
char* const kUntouchedText = reinterpret_cast<char*>(0x1);

// Starts length at -1 so a call that never writes the length shows up.
struct Recognition {
    std::int32_t result = 0;
    std::optional<std::string> text; // nullopt: no block handed out
    std::int32_t length = -1;
};

// Wraps the C call for the tests. It primes the text output with the sentinel, copies out any
// block handed back, and releases exactly what was returned.
Recognition recognize(const CapturedImage& image)
{
    char* block = kUntouchedText;
    std::int32_t length = -1;
    Recognition recognition;
    recognition.result = ks_ocr_recognize_bgra(image.bytes().data(), static_cast<std::int32_t>(image.width()),
        static_cast<std::int32_t>(image.height()), static_cast<std::int32_t>(image.bytesPerRow()), &block, &length);
    recognition.length = length;
    // Only a block the bridge really handed out is copied; nullopt means none was.
    if (block && block != kUntouchedText) {
        recognition.text = std::string(block);
        // The reported length counts the bytes before the terminator, so it must equal strlen; an
        // embedded nul would make them differ.
        EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(block));
    }
    // The sentinel must never reach the release call, so it becomes nullptr there.
    ks_ocr_free(block == kUntouchedText ? nullptr : block);
    return recognition;
}

// Gives the trace label, e.g. "14 px, light on dark".
std::string describe(int pixelSize, bool lightOnDark)
{
    return std::to_string(pixelSize) + " px, " + (lightOnDark ? "light on dark" : "dark on light");
}

} // namespace

// With either output pointer null the call fails and writes through neither: text keeps the
// sentinel and length keeps 77. The frame is 16 by 16 white pixels at 64 bytes per row (16 × 4).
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

// Every degenerate frame fails but overwrites both outputs: a zero or negative width or height, or
// null pixels. Text becomes null and length 0, replacing the sentinel and the 77.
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

// A blank frame is a success, not a failure: result 1 with an empty block of length 0, where a
// failure gives no block at all.
TEST(TesseractOcr, FrameWithoutTextIsASuccessWithAnEmptyBlock)
{
    const Recognition recognition = recognize(renderText(320, 120, {}));
    EXPECT_EQ(recognition.result, 1);
    EXPECT_EQ(recognition.text, "");
    EXPECT_EQ(recognition.length, 0);
}

// Each of three sizes in each theme must return every drawn word; the share has to be exactly 1.0.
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

// The same text rendered with 36 bytes of padding per row must read identically. Only the bytes
// inside each row's width may be used, with bytesPerRow as the stride.
TEST(TesseractOcr, RowPaddingIsNeverRead)
{
    const TextBlock block { "Download the weekly sales report", 12, 30, 14, false };
    const Recognition tight = recognize(renderText(480, 48, { block }));
    const Recognition padded = recognize(renderText(480, 48, { block }, 36));
    ASSERT_EQ(tight.result, 1);
    EXPECT_EQ(shareOfWordsFound(wordsOf(block.text), tight.text.value_or("")), 1.0) << tight.text.value_or("");
    EXPECT_EQ(padded.result, 1);
    // The padded frame is compared with the tight one character for character, not by word share.
    EXPECT_EQ(padded.text, tight.text);
}

// A call from a freshly started thread must give the same text as one from the test's own thread.
TEST(TesseractOcr, RecognisesOnAnyThread)
{
    const CapturedImage image = renderText(480, 48, { { "Restore the backup folder", 12, 30, 14, false } });
    Recognition fromThread;
    std::thread([&] { fromThread = recognize(image); }).join();
    EXPECT_EQ(fromThread.result, 1);
    EXPECT_EQ(fromThread.text, recognize(image).text);
}

// Reading a different frame in between, with other dimensions, theme and text size, must not
// change what the first frame reads as.
TEST(TesseractOcr, AnEngineUsedAgainCarriesNothingFromOneFrameToTheNext)
{
    const CapturedImage first = renderText(720, 110, { { kText, 12, 36, 14, true } }, 0, true);
    const CapturedImage second = renderText(480, 48, { { "Restore the backup folder", 12, 30, 12, false } });
    const Recognition before = recognize(first);
    ASSERT_EQ(before.result, 1);
    EXPECT_EQ(recognize(second).result, 1);
    EXPECT_EQ(recognize(first).text, before.text);
}

// Four calls on the same image run at once, and each must get exactly the text of a lone call.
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

// A model file swapped on disk is noticed at the next call. A junk file makes the bridge
// unavailable and recognition fail, and restoring the real model brings both back. LC_ALL set to
// en_GB, with LANGUAGE unset, makes the profile ask for eng.
TEST(TesseractOcr, AModelReplacedOnDiskTakesEffectAtTheNextCall)
{
    TemporaryDirectory folder;
    const std::filesystem::path model = folder / "eng.traineddata";
    const auto installRealModel = [&] {
        // create_symlink fails if the path already exists, so the old entry is removed first.
        std::filesystem::remove(model);
        std::filesystem::create_symlink(std::filesystem::path(KASTOREL_TESSDATA_FOLDER) / "eng.traineddata", model);
    };
    installRealModel();
    ScopedEnvironment environment;
    environment.set("TESSDATA_PREFIX", folder.path().c_str());
    // Passing nullptr unsets the variable for the scope, so it cannot take precedence over LC_ALL.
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

// Five lines, of which only the last differs between frames. The four unchanged lines must come
// from memory, and the combined text must match what a reading with nothing remembered gives.
TEST(TesseractOcr, OnlyTheLinesThatChangedAreReadAgainAndTheTextIsWhatAFreshReadingGives)
{
    const TextBlock unchanged { "Quarterly budget review on Monday\nOpen the project settings window\n"
                                "Restore the weekly backup folder\nSend the invoice to the customer",
        12, 30, 14, false };
    const CapturedImage before = renderText(720, 360, { unchanged, { "Download the sales report", 12, 280, 14, false } });
    const CapturedImage after = renderText(720, 360, { unchanged, { "Upload the meeting notes", 12, 280, 14, false } });
    cocr::RecognisedBands& bands = cocr::recognisedBands();
    // The remembered bands are shared by the whole process, so earlier tests' entries are cleared
    // before counting.
    bands.forgetAll();
    ASSERT_EQ(recognize(before).result, 1);
    const std::uint64_t foundBefore = bands.bandsFound();
    const Recognition reused = recognize(after);
    // bandsFound grows by one for each line served from memory, here the four unchanged ones.
    EXPECT_EQ(bands.bandsFound() - foundBefore, 4u);
    bands.forgetAll();
    const Recognition fresh = recognize(after);
    ASSERT_EQ(fresh.result, 1);
    EXPECT_EQ(reused.text, fresh.text);
    EXPECT_EQ(shareOfWordsFound(wordsOf(unchanged.text + " Upload the meeting notes"), fresh.text.value_or("")), 1.0)
        << fresh.text.value_or("");
}

namespace {

// What a terminal prints while a project builds: numbered steps, some
// lines twice over, and lines of several lengths.
std::vector<std::string> buildOutput()
{
    // Ten names, picked by step % 10 and (step × 7) % 10. Step 3, for example, gives "[03/36]
    // Building object customer/invoice.o".
    const char* const objects[] = { "report", "invoice", "timeline", "customer", "network", "backup", "settings",
        "capture", "history", "account" };
    std::vector<std::string> lines;
    // Steps 9, 18, 27 and 36 print the same "Nothing to be done" line. Odd steps are short and
    // even steps long, and the step number is zero-padded to two digits so stepsIn can read it
    // back.
    for (int step = 1; step <= 36; ++step) {
        std::string line = std::string("[").append(step < 10 ? "0" : "").append(std::to_string(step)).append("/36] ");
        if (step % 9 == 0)
            line.append("make: Nothing to be done for the release notes");
        else
            line.append("Building object ").append(objects[step % 10]).append("/").append(objects[(step * 7) % 10])
                .append(step % 2 ? ".o" : ".o with the weekly folder of exported records");
        lines.push_back(line);
    }
    return lines;
}

// Pixels from one baseline to the next.
constexpr int kTerminalPitch = 19;

// A terminal window showing `lines` [first, first + count) and then its
// prompt with the block cursor after it, its text shifted `right` pixels.
CapturedImage terminalScreen(const std::vector<std::string>& lines, std::size_t first, std::size_t count,
    int right = 0)
{
    // One pitch per line plus one for the prompt, and 8 more rows. For example, 20 lines give 19 ×
    // 21 + 8 = 407 rows, and the width grows by right so shifted text still fits.
    Drawing drawing(1100 + right, kTerminalPitch * static_cast<int>(count + 1) + 8, "#0c0c0c");
    int baseline = 16;
    for (std::size_t i = first; i < first + count; ++i, baseline += kTerminalPitch)
        drawing.text(6 + right, baseline, 15, "#d3d7cf", lines[i], Font::mono);
    drawing.text(6 + right, baseline, 15, "#8ae234", "dev@workstation:~/project$", Font::mono);
    // The cursor block fills one 9 px cell at column 27, from 13 rows above the prompt's baseline
    // to 4 below it.
    drawing.fill(6 + right + 27 * 9, baseline - 13, 6 + right + 28 * 9, baseline + 4, "#d3d7cf");
    return drawing.render();
}

// Joins the lines with newlines before splitting, so word boundaries match those of the screen.
std::vector<std::string> wordsOfLines(const std::vector<std::string>& lines, std::size_t first, std::size_t count)
{
    std::string text;
    for (std::size_t i = first; i < first + count; ++i)
        text.append(lines[i]).append("\n");
    return wordsOf(text);
}

// The step numbers of build output, in the order the text gives them.
std::vector<int> stepsIn(const std::string& text)
{
    // Collects every "[" that is followed by two digits and at least one more character, in text
    // order. "[07/36] a\n[08/36]" gives {7, 8}.
    std::vector<int> steps;
    for (std::size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
        if (at + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))
            && std::isdigit(static_cast<unsigned char>(text[at + 2])))
            steps.push_back(std::stoi(text.substr(at + 1, 2)));
    }
    return steps;
}

} // namespace

TEST(TesseractOcr, AScrolledTerminalHasOnlyItsNewLinesReadAndGivesWhatAFreshReadingGivesInScreenOrder)
{
    const std::vector<std::string> lines = buildOutput();
    cocr::RecognisedBands& bands = cocr::recognisedBands();
    bands.forgetAll();
    ASSERT_EQ(recognize(terminalScreen(lines, 0, 20)).result, 1);
    const std::uint64_t foundBefore = bands.bandsFound();
    const std::size_t keptBefore = bands.bandsKept();

    // Five lines printed: five gone at the top, five new above the prompt.
    const CapturedImage scrolled = terminalScreen(lines, 5, 20);
    const Recognition kept = recognize(scrolled);
    ASSERT_EQ(kept.result, 1);
    EXPECT_EQ(bands.bandsFound() - foundBefore, 16u); // fifteen lines and the prompt
    // The number kept grows by five, one for each line read for the first time.
    EXPECT_EQ(bands.bandsKept() - keptBefore, 5u);

    bands.forgetAll();
    const Recognition fresh = recognize(scrolled);
    ASSERT_EQ(fresh.result, 1);
    const std::vector<std::string> drawn = wordsOfLines(lines, 5, 20);
    // The reading assembled from memory may not lose words that a fresh reading finds.
    EXPECT_GE(shareOfWordsFound(drawn, kept.text.value_or("")), shareOfWordsFound(drawn, fresh.text.value_or("")))
        << kept.text.value_or("") << "\n----\n" << fresh.text.value_or("");
    EXPECT_GE(shareOfWordsFound(drawn, kept.text.value_or("")), 0.97);
    std::vector<int> shown(20);
    std::iota(shown.begin(), shown.end(), 6);
    EXPECT_EQ(stepsIn(kept.text.value_or("")), shown) << kept.text.value_or("");
}

TEST(TesseractOcr, ALineTypedIntoIsTheOnlyLineReadAgain)
{
    std::vector<std::string> lines = buildOutput();
    cocr::RecognisedBands& bands = cocr::recognisedBands();
    bands.forgetAll();
    ASSERT_EQ(recognize(terminalScreen(lines, 0, 12)).result, 1);
    const std::uint64_t foundBefore = bands.bandsFound();
    lines[7] += " and the quarterly budget";
    const Recognition typed = recognize(terminalScreen(lines, 0, 12));
    EXPECT_EQ(bands.bandsFound() - foundBefore, 12u); // eleven lines and the prompt
    EXPECT_EQ(shareOfWordsFound(wordsOfLines(lines, 0, 12), typed.text.value_or("")), 1.0) << typed.text.value_or("");
}

// The first frame shows steps 7 to 14 and the second steps 8 to 21, so step 9's line is met again
// and step 18's identical text is new. Both must appear, in their own places, with steps 8 to 21
// in order.
TEST(TesseractOcr, LinesAlikeAmongOthersEachKeepTheirPlace)
{
    // Steps 9 and 18 end alike, between different neighbours; after the
    // scroll the first is found and the second read.
    const std::vector<std::string> lines = buildOutput();
    cocr::RecognisedBands& bands = cocr::recognisedBands();
    bands.forgetAll();
    recognize(terminalScreen(lines, 6, 8));
    const Recognition scrolled = recognize(terminalScreen(lines, 7, 14));
    const std::string text = scrolled.text.value_or("");
    std::size_t count = 0;
    // Counts every occurrence, overlapping or not, of "Nothing".
    for (std::size_t at = text.find("Nothing"); at != std::string::npos; at = text.find("Nothing", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << text;
    std::vector<int> shown(14);
    std::iota(shown.begin(), shown.end(), 8);
    EXPECT_EQ(stepsIn(text), shown) << text;
}

// Text shifted 30 px right but framed at the original 1100 px width. No line's pixels match what
// was remembered, so nothing may be found, yet the words must still come back.
TEST(TesseractOcr, ALineMovedSidewaysIsReadAgain)
{
    const std::vector<std::string> lines = buildOutput();
    cocr::RecognisedBands& bands = cocr::recognisedBands();
    bands.forgetAll();
    recognize(terminalScreen(lines, 0, 6, 0));
    const std::uint64_t foundBefore = bands.bandsFound();
    // The same width, the text further right: no line has its pixels.
    const CapturedImage moved = terminalScreen(lines, 0, 6, 30);
    // Keeps the wider frame's stride and pixels but narrows the width by 30, so the right edge
    // lies outside the frame.
    const CapturedImage sameWidth(moved.width() - 30, moved.height(), moved.bytesPerRow(), moved.pixels());
    const Recognition recognition = recognize(sameWidth);
    EXPECT_EQ(bands.bandsFound() - foundBefore, 0u);
    EXPECT_GE(shareOfWordsFound(wordsOfLines(lines, 0, 6), recognition.text.value_or("")), 0.97)
        << recognition.text.value_or("");
}

TEST(TesseractOcr, AvailableWithTheInstalledEnglishModel)
{
    EXPECT_EQ(ks_ocr_available(), 1);
}

// An empty model folder means no engine: unavailable, result 0, no block handed out, length 0.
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

// The profile asks for deu but only eng is installed, so the bridge falls back to eng and reads
// the English words.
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
