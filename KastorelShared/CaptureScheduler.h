// The capture loop: on every pass it captures the displays (unless the
// foreground application is excluded), recognises and optionally summarises
// each frame's text, writes the frame as a JPEG below the storage folder and
// stores one record per display; about once an hour it prunes old records,
// and between passes it sleeps the capture interval.
#pragma once

#include "CaptureImageTree.h"
#include "LastFrameOutputs.h"
#include "Models/CapturedImage.h"
#include "Models/Timestamp.h"
#include "Protocols/AISummarizing.h"
#include "Protocols/DatabaseManaging.h"
#include "Protocols/ImageEncoding.h"
#include "Protocols/OCRProcessing.h"
#include "Protocols/ScreenCapturing.h"
#include "Settings/AppSettings.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "StopSignal.h"

namespace kastorel {

// Owned through std::shared_ptr (std::make_shared): the running loop keeps
// its own strong reference, so the scheduler lives as long as its loop, and
// releasing the owner's reference neither stops the loop nor destroys the
// scheduler under it. Destruction cancels nothing.
class CaptureScheduler : public std::enable_shared_from_this<CaptureScheduler> {
public:
    using ActiveAppProbe = std::function<std::optional<std::string>()>;
    using FailureHandler = std::function<void(std::exception_ptr error, std::int64_t consecutiveFailures)>;
    // The current time, for file names and for capturedAt.
    using Clock = std::function<Timestamp()>;
    // Sleeps the duration unless a stop is, or becomes, requested, or a wake
    // comes; returns at once when one does. It may end early by waking the
    // signal itself: the loop then looks at the interval again.
    using Sleeper = std::function<void(std::chrono::seconds, StopSignal&)>;

    // Longest sleep the loop asks for: the largest whole number of seconds
    // whose count of nanoseconds still fits 64 unsigned bits.
    static constexpr std::int64_t longestInterval = 18'446'744'073;
    // How long the real sleep goes without reading the interval again, so
    // that an interval edited in the settings by hand is taken soon.
    static constexpr std::chrono::seconds intervalRecheck = std::chrono::seconds(5);

    // Nothing starts here. An empty clock or sleeper means the real one
    // (system clock; a sleep that stop() cuts short).
    CaptureScheduler(std::shared_ptr<ScreenCapturing> capturer, std::shared_ptr<OCRProcessing> ocr,
        std::shared_ptr<DatabaseManaging> db, std::shared_ptr<ImageEncoding> encoder,
        std::shared_ptr<AppSettings> settings, std::filesystem::path storageDir, ActiveAppProbe activeAppBundle,
        std::shared_ptr<AISummarizing> summarizer, std::int64_t failureThreshold, FailureHandler onRepeatedFailure,
        Clock clock = {}, Sleeper sleeper = {});

    CaptureScheduler(const CaptureScheduler&) = delete;
    CaptureScheduler& operator=(const CaptureScheduler&) = delete;

    // Starts the loop on a thread of its own and returns at once; the first
    // tick may already be running. Does nothing while an earlier loop of
    // this scheduler has not yet ended, so two loops never share its state.
    // Throws std::bad_weak_ptr when the scheduler is not owned by a
    // std::shared_ptr.
    void start();
    // Asks the loop to end: a sleep in progress ends at once; a tick in
    // progress finishes with its cleanup check, and then the loop ends
    // without sleeping. Returns without waiting.
    void stop();
    // Becomes ready once the loop has ended and dropped its reference to the
    // scheduler; not valid before start().
    std::shared_future<void> loopEnded() const;
    // The interval setting has changed: a sleep in progress reads it again
    // at once and ends the new interval after the last pass ended, at once
    // when that is already past. Called on the thread that calls start().
    void intervalChanged();

    // One capture, on the calling thread. Throws the capturer's error, or
    // the store's error for a record it could not insert.
    void tick();

    // Deletes the records older than the retention period, when one above
    // zero is set, and then the image files that the scheduler wrote for
    // them below `storageDir`, first finishing a cleanup that a process
    // ended on its way (see RetentionCleanup). Never throws, whatever the
    // settings or the store throw.
    static void runCleanup(
        DatabaseManaging& db, const AppSettings& settings, const std::filesystem::path& storageDir);

    // The real sleeper. A sleep longer than intervalRecheck ends after that
    // long by waking the signal, so that the loop reads the interval again
    // and sleeps on for what is left of it.
    static void sleepUnlessStopped(std::chrono::seconds duration, StopSignal& stop);

    // Passes between two retention cleanups for an interval setting: about
    // an hour's worth, and at least one.
    static std::int64_t cleanupCadence(std::int64_t interval);
    // The sleep between passes for an interval setting, kept within
    // 1 ... longestInterval seconds.
    static std::chrono::seconds sleepInterval(std::int64_t interval);

private:
    struct LoopHandle {
        std::shared_ptr<StopSignal> stop;
        std::shared_future<void> ended;
    };

    void runLoop(StopSignal& stop);
    void finishWhatEarlierRunsLeft();
    void sleepBetweenPasses(StopSignal& stop);
    std::int64_t currentInterval();
    bool isExcluded(const std::string& bundle) const;
    void countCaptureFailure();
    void handleFrame(const DisplayFrame& frame, const std::optional<std::string>& bundle);
    std::optional<std::string> recognizedText(const CapturedImage& image, LastFrameOutputs::Outputs& kept);
    std::optional<std::string> summary(const std::optional<std::string>& text);
    CaptureImageTree::Image saveImage(
        const CapturedImage& image, std::uint32_t displayID, LastFrameOutputs::Outputs& kept);

    const std::shared_ptr<ScreenCapturing> m_capturer;
    const std::shared_ptr<OCRProcessing> m_ocr;
    const std::shared_ptr<DatabaseManaging> m_db;
    const std::shared_ptr<ImageEncoding> m_encoder;
    const std::shared_ptr<AppSettings> m_settings;
    const std::filesystem::path m_storageDir;
    const std::shared_ptr<AISummarizing> m_summarizer;
    const ActiveAppProbe m_activeAppBundle;
    const std::int64_t m_failureThreshold;
    const FailureHandler m_onRepeatedFailure;
    const Clock m_clock;
    const Sleeper m_sleeper;
    // Used only by the thread that runs the ticks.
    CaptureImageTree m_images;

    // Touched only by the thread that runs the ticks.
    std::int64_t m_consecutiveFailures = 0;
    // The interval last read, for a pass whose reading fails.
    std::int64_t m_lastInterval = 10;
    bool m_earlierRunsFinished = false;
    LastFrameOutputs m_lastFrames;
    // Touched only by start() and stop(), on the thread that calls them.
    std::optional<LoopHandle> m_timerTask;
};

} // namespace kastorel
