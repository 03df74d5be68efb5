// Builds and owns every long-lived object of the program: the settings, the
// storage folder, the capture store, the timeline model and the running
// capture loop. One Engine per process, made before the notification-area
// icon and kept until the process ends.
#pragma once

#include "CaptureScheduler.h"
#include "Protocols/DatabaseManaging.h"
#include "Settings/AppSettings.h"
#include "Timeline/TimelineModel.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kastorel {

// Not even the in-memory store could be opened: the program cannot run.
class EngineStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Engine {
public:
    // Opens the settings, makes the storage folder, opens its database (or
    // an in-memory store when that fails, which moves its records into the
    // file once it opens, when the failure may pass), makes the timeline
    // model, picks
    // the OCR processor and starts the capture loop, in that order. When it
    // returns, the loop is already running. Throws EngineStartError only
    // when no store at all can be opened.
    Engine();

    const std::shared_ptr<DatabaseManaging>& db() const { return m_db; }
    const std::shared_ptr<AppSettings>& settings() const { return m_settings; }
    const std::filesystem::path& storageDir() const { return m_storageDir; }
    const std::shared_ptr<TimelineModel>& timelineModel() const { return m_timelineModel; }
    const std::shared_ptr<CaptureScheduler>& scheduler() const { return m_scheduler; }
    // What the user must be told about the capture store, said once at
    // start (already written to standard error): set when the database
    // file could not be opened and captures are kept in memory, until the
    // file opens or, when it will not, for the whole run.
    const std::optional<std::string>& storeNotice() const { return m_storeNotice; }

    // The folder the captures live in: the application-data folder (or the
    // per-user fallback folder) joined with the application identifier.
    static std::filesystem::path storageFolder();

private:
    std::shared_ptr<DatabaseManaging> m_db;
    std::shared_ptr<AppSettings> m_settings;
    std::filesystem::path m_storageDir;
    std::shared_ptr<TimelineModel> m_timelineModel;
    std::shared_ptr<CaptureScheduler> m_scheduler;
    std::optional<std::string> m_storeNotice;
};

} // namespace kastorel
