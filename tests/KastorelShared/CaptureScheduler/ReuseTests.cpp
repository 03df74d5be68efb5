// A display whose frame has not changed since the previous tick: its text
// and JPEG bytes are taken from that tick instead of being made again, its
// file is another name of that tick's file, and the record and the bytes
// under its name are the same as if they had been made again.
#include "SchedulerFakes.h"

#include <fstream>
#include <iterator>

using namespace kastorel;
using namespace kastorel::testing;

namespace {

std::vector<std::uint8_t> contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A 2 × 2 frame of display 1 whose last byte can be changed.
CapturedImage screen(std::uint8_t lastByte)
{
    std::vector<std::uint8_t> pixels(16, 1);
    pixels.back() = lastByte;
    return CapturedImage(2, 2, 8, std::move(pixels));
}

class ReuseTest : public SchedulerTest {
protected:
    void SetUp() override
    {
        capturer->respondWith([this](const auto&) { return std::vector<DisplayFrame> { { 1, screen(lastByte) } }; });
        ocr->respond = [this](const CapturedImage& image) { return "text " + std::to_string(image.bytes().back()); };
        scheduler = makeScheduler();
    }

    // One tick; the record it stored and its file's bytes.
    std::pair<Capture, std::vector<std::uint8_t>> tick()
    {
        scheduler->tick();
        auto record = db->inserted().back();
        return { record, contentsOf(storage / record.imagePath) };
    }

    std::uint8_t lastByte = 0;
    std::shared_ptr<CaptureScheduler> scheduler;
};

} // namespace

TEST_F(ReuseTest, AnUnchangedFrameIsRecognisedAndEncodedOnce)
{
    auto [first, firstFile] = tick();
    auto [second, secondFile] = tick();
    EXPECT_EQ(ocr->calls, 1);
    EXPECT_EQ(encoder->qualities().size(), 1u);
    EXPECT_EQ(second.ocrText, first.ocrText);
    EXPECT_EQ(second.ocrText, "text 0");
    EXPECT_EQ(secondFile, firstFile);
    EXPECT_EQ(secondFile, FakeEncoder::jpegOf(1));
    EXPECT_NE(second.imagePath, first.imagePath);
    EXPECT_EQ(second.displayID, first.displayID);
}

// The bytes stand on disk once: removing any of the names leaves the
// others whole, and once the name last shared is gone the next unchanged
// frame gets a file of its own.
TEST_F(ReuseTest, AnUnchangedFramesFileIsAnotherNameOfThePreviousOne)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(storage / tick().first.imagePath);
    EXPECT_TRUE(fs::equivalent(files[0], files[1]));
    EXPECT_TRUE(fs::equivalent(files[1], files[2]));

    fs::remove(files[1]);
    EXPECT_EQ(contentsOf(files[0]), FakeEncoder::jpegOf(1));
    EXPECT_EQ(contentsOf(files[2]), FakeEncoder::jpegOf(1));
    fs::remove(files[0]);
    EXPECT_EQ(contentsOf(files[2]), FakeEncoder::jpegOf(1));

    fs::remove(files[2]);
    auto [fourth, fourthFile] = tick();
    EXPECT_EQ(fourthFile, FakeEncoder::jpegOf(1));
    EXPECT_TRUE(fs::equivalent(storage / fourth.imagePath, storage / tick().first.imagePath));
    EXPECT_EQ(encoder->qualities().size(), 1u);
}

// A file changed since it was written no longer holds the frame's bytes:
// the next image gets them in a file of its own, and the changed one stays.
TEST_F(ReuseTest, AFileChangedSinceItWasWrittenIsNotShared)
{
    auto first = tick().first;
    std::ofstream(storage / first.imagePath, std::ios::binary | std::ios::trunc) << "\xFF\xD8 edited \xFF\xD9";
    auto [second, secondFile] = tick();
    EXPECT_EQ(secondFile, FakeEncoder::jpegOf(1));
    EXPECT_FALSE(std::filesystem::equivalent(storage / first.imagePath, storage / second.imagePath));
    EXPECT_EQ(contentsOf(storage / first.imagePath), (std::vector<std::uint8_t> { 0xFF, 0xD8, ' ', 'e', 'd', 'i', 't',
                                                         'e', 'd', ' ', 0xFF, 0xD9 }));
}

TEST_F(ReuseTest, OneChangedPixelIsRecognisedAndEncodedAgain)
{
    auto first = tick().first;
    lastByte = 7;
    auto [changed, file] = tick();
    EXPECT_FALSE(std::filesystem::equivalent(storage / first.imagePath, storage / changed.imagePath));
    EXPECT_EQ(ocr->calls, 2);
    EXPECT_EQ(encoder->qualities().size(), 2u);
    EXPECT_EQ(changed.ocrText, "text 7");
    // Back to the first screen: only the previous frame is kept.
    lastByte = 0;
    EXPECT_EQ(tick().first.ocrText, "text 0");
    EXPECT_EQ(ocr->calls, 3);
}

TEST_F(ReuseTest, ANewQualityIsEncodedAgainAndTheTextStillReused)
{
    auto first = tick().first;
    store->write("compression", "high");
    auto second = tick().first;
    EXPECT_EQ(encoder->qualities(), (std::vector<double> { 1.0, 0.5 }));
    EXPECT_FALSE(std::filesystem::equivalent(storage / first.imagePath, storage / second.imagePath));
    EXPECT_EQ(ocr->calls, 1);
    // The quality is still read for every image.
    store->forgetReads();
    tick();
    auto keys = store->keysRead();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "compression"), keys.end());
    EXPECT_EQ(encoder->qualities().size(), 2u);
}

TEST_F(ReuseTest, RecognitionSwitchedOffAndOnAgainRecognisesOnce)
{
    settings->setOcrEnabled(false);
    auto [off, offFile] = tick();
    EXPECT_FALSE(off.ocrText);
    EXPECT_EQ(ocr->calls, 0);
    settings->setOcrEnabled(true);
    EXPECT_EQ(tick().first.ocrText, "text 0");
    EXPECT_EQ(ocr->calls, 1);
    settings->setOcrEnabled(false);
    EXPECT_FALSE(tick().first.ocrText);
    settings->setOcrEnabled(true);
    EXPECT_EQ(tick().first.ocrText, "text 0");
    EXPECT_EQ(ocr->calls, 1);
    EXPECT_EQ(encoder->qualities().size(), 1u);
}

TEST_F(ReuseTest, AFailedRecognitionOrEncodingIsTriedAgain)
{
    ocr->respond = [this](const CapturedImage&) -> std::string {
        if (ocr->calls == 1)
            throw std::runtime_error("engine busy");
        return "later";
    };
    encoder->fails = true;
    auto [first, firstFile] = tick();
    EXPECT_FALSE(first.ocrText);
    EXPECT_FALSE(std::filesystem::exists(storage / first.imagePath));
    encoder->fails = false;
    auto [second, secondFile] = tick();
    EXPECT_EQ(second.ocrText, "later");
    EXPECT_EQ(secondFile, FakeEncoder::jpegOf(1));
    EXPECT_EQ(ocr->calls, 2);
    EXPECT_EQ(encoder->qualities().size(), 2u);
}

TEST_F(ReuseTest, EachDisplayKeepsItsOwnFrame)
{
    settings->setEnabledDisplayIDs({ 1, 2 });
    capturer->respondWith([](const auto& ids) {
        std::vector<DisplayFrame> frames;
        for (auto id : ids)
            frames.push_back({ id, screen(0) });
        return frames;
    });
    scheduler->tick();
    scheduler->tick();
    // Equal frames on two displays are recognised once for each display.
    EXPECT_EQ(ocr->calls, 2);
    EXPECT_EQ(db->inserted().size(), 4u);
}
