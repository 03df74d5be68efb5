// The order in which the program comes up, and the few choices it makes on
// the way: which store, which OCR processor, which platform capturer.
#include "Engine.h"

#include "Capture/ForegroundApp.h"
#include "Database/DatabaseManager.h"
#include "Encoding/StbImageEncoder.h"
#include "OCR/NoOpOCRProcessor.h"
#include "OCR/OCRBridgeProcessor.h"
#include "Platform/PerUserFolders.h"
#include "PlatformCapturer.h"

#include <algorithm>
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

std::shared_ptr<DatabaseManaging> openStore(
    const std::filesystem::path& databaseFile, std::optional<std::string>& notice)
{
    // SQLite takes the file name as UTF-8, whatever the platform's own path
    // encoding is.
    const std::u8string name = databaseFile.u8string();
    const std::string path(name.begin(), name.end());
    try {
        return std::make_shared<DatabaseManager>(path);
    } catch (const std::exception& error) {
        // Not a database, not writable, locked past the store's wait, or its
        // migrations failed: run on a store that lives as long as the
        // process rather than not at all, and say so, as this run's
        // captures will be gone when it ends.
        notice = oneLine("Kastorel cannot open its capture store " + path + " (" + error.what()
            + "). This run's captures are kept in memory only and will be lost when Kastorel ends.");
        std::cerr << "kastorel: " << *notice << std::endl;
    }
    try {
        return std::make_shared<DatabaseManager>(std::nullopt);
    } catch (const std::exception& error) {
        throw EngineStartError(error.what());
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
