// The capture loop as a program of its own, for the tests that kill it or
// run it out of disk space: the real scheduler, store, image tree and JPEG
// encoder, with two displays of generated frames and a recogniser that names
// the frame it was given. Passes follow each other without a pause.
//
//   capture_loop_helper STORAGE PASSES   runs PASSES passes (0: forever) and
//                                        exits; says "running" at the start
#include "CaptureScheduler.h"
#include "Database/DatabaseManager.h"
#include "Encoding/StbImageEncoder.h"
#include "support/MemoryStores.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>

using namespace kastorel;
using namespace kastorel::testing;

namespace {

constexpr int frameWidth = 96;
constexpr int frameHeight = 64;

// Display 1 shows noise that changes every pass; display 2 a still screen,
// so that both the fresh and the reused path are taken.
class GeneratedFrames final : public ScreenCapturing {
public:
    std::vector<DisplayFrame> captureDisplays(const std::vector<std::uint32_t>& ids) override
    {
        std::vector<DisplayFrame> frames;
        for (auto id : ids) {
            std::vector<std::uint8_t> pixels(frameWidth * frameHeight * 4, 0x80);
            if (id == 1) {
                for (auto& byte : pixels)
                    byte = static_cast<std::uint8_t>(m_random());
            }
            frames.push_back({ id, CapturedImage(frameWidth, frameHeight, frameWidth * 4, std::move(pixels)) });
        }
        return frames;
    }
    std::vector<std::uint32_t> availableDisplayIDs() override { return { 1, 2 }; }

private:
    std::mt19937 m_random { std::random_device {}() };
};

class NamingRecognizer final : public OCRProcessing {
public:
    std::string recognizeText(const CapturedImage& image) override
    {
        return "frame starting " + std::to_string(image.bytes()[0]) + " " + std::to_string(image.bytes()[1]);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    const std::filesystem::path storage = argv[1];
    const long passes = std::strtol(argv[2], nullptr, 10);

    auto settings = std::make_shared<AppSettings>(
        std::make_shared<MemoryKeyValueStore>(), std::make_shared<MemorySecretStore>());
    settings->setCompression(CompressionLevel::medium);
    auto db = std::make_shared<DatabaseManager>((storage / "captures.sqlite").string());

    std::promise<void> done;
    long passesRun = 0;
    auto sleeper = [&](std::chrono::seconds, const StopSignal& stop) {
        if (++passesRun != passes)
            return;
        done.set_value();
        while (!stop.requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto scheduler = std::make_shared<CaptureScheduler>(std::make_shared<GeneratedFrames>(),
        std::make_shared<NamingRecognizer>(), db, std::make_shared<StbImageEncoder>(), settings, storage,
        [] { return std::optional<std::string>(); }, nullptr, 3, nullptr, CaptureScheduler::Clock(), sleeper);
    std::puts("running");
    std::fflush(stdout);
    scheduler->start();
    done.get_future().wait();
    scheduler->stop();
    scheduler->loopEnded().wait();
    return 0;
}
