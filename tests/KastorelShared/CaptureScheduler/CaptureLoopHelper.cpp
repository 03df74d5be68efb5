// The capture loop as a program of its own, for the tests that kill it or
// run it out of disk space: the real scheduler, store, image tree and JPEG
// encoder, with two displays of generated frames and a recogniser that names
// the frame it was given. Passes follow each other without a pause.
//
//   capture_loop_helper STORAGE PASSES   runs PASSES passes (0: forever) and
//                                        exits; says "running" at the start
//   capture_loop_helper STORAGE cleanup DAYS before|after
//                                        runs one retention cleanup of DAYS
//                                        days and kills itself with SIGKILL
//                                        just before, or just after, the store
//                                        deletes the records
#include "CaptureScheduler.h"
#include "Database/DatabaseManager.h"
#include "Encoding/StbImageEncoder.h"
#include "support/MemoryStores.h"

#include <csignal>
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

// The store of a process that dies in the middle of the cleanup's deletion.
class DyingStore final : public DatabaseManaging {
public:
    DyingStore(std::shared_ptr<DatabaseManaging> store, bool diesAfterDeleting)
        : m_store(std::move(store))
        , m_diesAfterDeleting(diesAfterDeleting)
    {
    }

    std::vector<std::string> deleteOlderThan(double seconds) override
    {
        if (m_diesAfterDeleting)
            m_store->deleteOlderThan(seconds);
        std::raise(SIGKILL);
        return {};
    }
    void insert(Capture& capture) override { m_store->insert(capture); }
    std::vector<Capture> search(std::string_view query) override { return m_store->search(query); }
    std::vector<Capture> fetchRecent(std::int64_t limit) override { return m_store->fetchRecent(limit); }
    std::int64_t totalDiskSize(const std::filesystem::path& folder) override { return m_store->totalDiskSize(folder); }
    std::set<std::string> fetchImagePaths() override { return m_store->fetchImagePaths(); }
    bool holdsEveryStoredRecord() override { return m_store->holdsEveryStoredRecord(); }

private:
    const std::shared_ptr<DatabaseManaging> m_store;
    const bool m_diesAfterDeleting;
};

int runDyingCleanup(const std::filesystem::path& storage, long days, const std::string& when)
{
    auto settings = std::make_shared<AppSettings>(
        std::make_shared<MemoryKeyValueStore>(), std::make_shared<MemorySecretStore>());
    settings->setRetentionDays(days);
    DyingStore store(std::make_shared<DatabaseManager>((storage / "captures.sqlite").string()), when == "after");
    CaptureScheduler::runCleanup(store, *settings, storage);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[2]) == "cleanup")
        return runDyingCleanup(argv[1], std::strtol(argv[3], nullptr, 10), argv[4]);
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
