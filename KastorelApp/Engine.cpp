// The order in which the program comes up, and the few choices it makes on
// the way: which store, which OCR processor, which platform capturer.
#include "Engine.h"

#include "Capture/ForegroundApp.h"
#include "Database/DatabaseManager.h"
#include "Database/InterimMemoryStore.h"
#include "Database/PassingOpenFailure.h"
#include "Encoding/StbImageEncoder.h"
#include "OCR/NoOpOCRProcessor.h"
#include "OCR/OCRBridgeProcessor.h"
#include "Platform/PerUserFolders.h"
#include "PlatformCapturer.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace kastorel {

namespace {

// Creates the folder with its parents; a failure is noticed later, when the
// database cannot be opened there.
void createStorageFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder holds the user's screen history: theirs alone.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
}

// The message on one line whatever the path or the error holds.
std::string oneLine(std::string message)
{
    std::ranges::replace_if(message, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return message;
}

// The file is tried again soon, and then less and less often: a lock or a
// full disk may go in moments or in hours.
constexpr InterimMemoryStore::RetryDelays fileStoreRetries{std::chrono::seconds(5), std::chrono::seconds(60)};

std::shared_ptr<DatabaseManaging> openStore(
    const std::filesystem::path& databaseFile, std::optional<std::string>& notice)
{
    // SQLite takes the file name as UTF-8, whatever the platform's own path
    // encoding is.
    const std::u8string name = databaseFile.u8string();
    const std::string path(name.begin(), name.end());
    auto openFile = [path] { return std::make_shared<DatabaseManager>(path); };
    try {
        return openFile();
    } catch (const std::exception& error) {
        // Run on a store in memory rather than not at all, and say so: the
        // captures kept there are lost if Kastorel ends before they can go
        // to the file, and with a file that will not open, at the end.
        const std::string cannotOpen = "Kastorel cannot open its capture store " + path + " (" + error.what() + "). ";
        try {
            if (isPassingOpenFailure(error)) {
                auto store = std::make_shared<InterimMemoryStore>(openFile, fileStoreRetries, [path](std::size_t moved) {
                    std::cerr << "kastorel: " << oneLine("The capture store " + path + " has opened; the "
                        + std::to_string(moved) + " captures kept in memory until now were moved into it.")
                              << std::endl;
                });
                notice = oneLine(cannotOpen
                    + "Captures are kept in memory until it opens, and then moved into it; those still in memory "
                      "when Kastorel ends are lost.");
                std::cerr << "kastorel: " << *notice << std::endl;
                return store;
            }
            notice = oneLine(
                cannotOpen + "This run's captures are kept in memory only and will be lost when Kastorel ends.");
            std::cerr << "kastorel: " << *notice << std::endl;
            return std::make_shared<DatabaseManager>(std::nullopt);
        } catch (const std::exception& memoryError) {
            throw EngineStartError(memoryError.what());
        }
    }
}

std::shared_ptr<OCRProcessing> chooseOCRProcessor()
{
    // Decided once: an engine installed later is not picked up, and the
    // menu's switch only decides whether this processor is called.
    if (OCRBridgeProcessor::isAvailable())
        return std::make_shared<OCRBridgeProcessor>();
    return std::make_shared<NoOpOCRProcessor>();
}

} // namespace

std::filesystem::path Engine::storageFolder()
{
    const std::filesystem::path base = perUserApplicationDataFolder().value_or(perUserFallbackFolder());
    return base / std::string(kApplicationIdentifier);
}

Engine::Engine()
{
    m_settings = std::make_shared<AppSettings>(kApplicationIdentifier);
    m_storageDir = storageFolder();
    createStorageFolder(m_storageDir);
    m_db = openStore(m_storageDir / "captures.sqlite", m_storeNotice);
    m_timelineModel = std::make_shared<TimelineModel>(m_db);
    m_scheduler = std::make_shared<CaptureScheduler>(makePlatformScreenCapturer(), chooseOCRProcessor(), m_db,
        std::make_shared<StbImageEncoder>(), m_settings, m_storageDir, [] { return foregroundAppName(); },
        /*summarizer*/ nullptr, /*failureThreshold*/ 3, /*onRepeatedFailure*/ nullptr);
    m_scheduler->start();
}

} // namespace kastorel
