// Small stand-ins for the services the capture scheduler drives. Each keeps
// what it was asked, under a lock, since the loop calls them from its own
// thread while the test reads them.
#pragma once

#include "CaptureScheduler.h"
#include "support/MemoryStores.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kastorel::testing {

// A tiny frame whose every byte is its display number, so that the other
// fakes can tell frames apart.
inline CapturedImage frameOfDisplay(std::uint32_t displayID)
{
    return CapturedImage(2, 2, 8, std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(displayID)));
}

inline std::uint32_t displayOfFrame(const CapturedImage& image)
{
    return image.bytes().empty() ? 0 : image.bytes()[0];
}

// Waits on an event without ever hanging the suite: a loop that fails to
// end is reported instead of running into the test time-out.
inline bool becomesReady(const std::shared_future<void>& future)
{
    return future.valid() && future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

class FakeCapturer final : public ScreenCapturing {
public:
    using Responder = std::function<std::vector<DisplayFrame>(const std::vector<std::uint32_t>&)>;

    // By default one frame for every requested display, in request order.
    void respondWith(Responder responder)
    {
        std::lock_guard lock(m_mutex);
        m_responder = std::move(responder);
    }
    // Every capture fails with "no display".
    void failEveryCapture()
    {
        respondWith([](const auto&) -> std::vector<DisplayFrame> { throw std::runtime_error("no display"); });
    }
    void setAvailable(std::vector<std::uint32_t> ids)
    {
        std::lock_guard lock(m_mutex);
        m_available = std::move(ids);
    }
    std::vector<std::vector<std::uint32_t>> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    std::vector<DisplayFrame> captureDisplays(const std::vector<std::uint32_t>& ids) override
    {
        Responder responder;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(ids);
            responder = m_responder;
        }
        if (responder)
            return responder(ids);
        std::vector<DisplayFrame> frames;
        for (auto id : ids)
            frames.push_back({ id, frameOfDisplay(id) });
        return frames;
    }

    std::vector<std::uint32_t> availableDisplayIDs() override
    {
        std::lock_guard lock(m_mutex);
        return m_available;
    }

private:
    mutable std::mutex m_mutex;
    Responder m_responder;
    std::vector<std::uint32_t> m_available { 1 };
    std::vector<std::vector<std::uint32_t>> m_requests;
};

class FakeOCR final : public OCRProcessing {
public:
    // By default "text of N" for the frame of display N.
    std::function<std::string(const CapturedImage&)> respond;
    std::atomic<int> calls = 0;

    std::string recognizeText(const CapturedImage& image) override
    {
        ++calls;
        if (respond)
            return respond(image);
        return "text of " + std::to_string(displayOfFrame(image));
    }
};

class FakeEncoder final : public ImageEncoding {
public:
    bool fails = false;

    static std::vector<std::uint8_t> jpegOf(std::uint32_t displayID)
    {
        return { 0xFF, 0xD8, static_cast<std::uint8_t>(displayID), 0xFF, 0xD9 };
    }

    std::vector<double> qualities() const
    {
        std::lock_guard lock(m_mutex);
        return m_qualities;
    }

    std::vector<std::uint8_t> encodeJPEG(const CapturedImage& image, double quality) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_qualities.push_back(quality);
        }
        if (fails)
            throw ImageEncodingError();
        return jpegOf(displayOfFrame(image));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<double> m_qualities;
};

class FakeSummarizer final : public AISummarizing {
public:
    bool fails = false;
    std::atomic<int> calls = 0;

    std::string summarize(const std::string& text) override
    {
        ++calls;
        if (fails)
            throw std::runtime_error("summary service unreachable");
        return "summary: " + text;
    }
};

class FakeDatabase final : public DatabaseManaging {
public:
    // 1-based number of the insert call that fails, if any.
    std::optional<int> failingInsert;
    bool deleteFails = false;
    // Runs inside deleteOlderThan, on the caller's thread.
    std::function<void()> onDelete;

    std::vector<Capture> inserted() const
    {
        std::lock_guard lock(m_mutex);
        return m_inserted;
    }
    std::vector<double> deletions() const
    {
        std::lock_guard lock(m_mutex);
        return m_deletions;
    }

    void insert(Capture& capture) override
    {
        std::lock_guard lock(m_mutex);
        if (failingInsert && ++m_insertCalls == *failingInsert)
            throw std::runtime_error("database is locked");
        capture.didInsert(static_cast<std::int64_t>(m_inserted.size()) + 1);
        m_inserted.push_back(capture);
    }

    std::vector<std::string> deleteOlderThan(double seconds) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_deletions.push_back(seconds);
        }
        if (onDelete)
            onDelete();
        if (deleteFails)
            throw std::runtime_error("disk I/O error");
        return {};
    }

    // What fetchImagePaths() answers: the paths of the records inserted, and
    // these.
    std::set<std::string> otherImagePaths;

    // What holdsEveryStoredRecord() answers: false stands for a store kept
    // in memory while the database file cannot be opened.
    std::atomic<bool> holdsEveryRecord = true;
    bool holdsEveryStoredRecord() override { return holdsEveryRecord; }

    std::set<std::string> fetchImagePaths() override
    {
        std::lock_guard lock(m_mutex);
        std::set<std::string> paths = otherImagePaths;
        for (const auto& record : m_inserted)
            paths.insert(record.imagePath);
        return paths;
    }

    // The scheduler uses only the operations above.
    std::vector<Capture> search(std::string_view) override { throw std::logic_error("not used"); }
    std::vector<Capture> fetchRecent(std::int64_t) override { throw std::logic_error("not used"); }
    std::int64_t totalDiskSize(const std::filesystem::path&) override { throw std::logic_error("not used"); }

private:
    mutable std::mutex m_mutex;
    std::vector<Capture> m_inserted;
    std::vector<double> m_deletions;
    int m_insertCalls = 0;
};

// A settings store that also remembers which keys were read, and whose
// reads can be made to fail.
class KeyRecordingStore final : public KeyValueStore {
public:
    std::atomic<bool> readsFail = false;

    std::optional<nlohmann::json> read(const std::string& key) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_keysRead.push_back(key);
        }
        if (readsFail)
            throw std::runtime_error("settings cannot be read");
        return m_values.read(key);
    }
    void write(const std::string& key, nlohmann::json value) override { m_values.write(key, std::move(value)); }
    void remove(const std::string& key) override { m_values.remove(key); }

    std::vector<std::string> keysRead() const
    {
        std::lock_guard lock(m_mutex);
        return m_keysRead;
    }
    void forgetReads()
    {
        std::lock_guard lock(m_mutex);
        m_keysRead.clear();
    }

private:
    mutable std::mutex m_mutex;
    MemoryKeyValueStore m_values;
    std::vector<std::string> m_keysRead;
};

// Stands in for the loop's sleep. The first `freeSleeps` sleeps return at
// once; every later one waits until the test allows another pass or the loop
// is stopped. Tests wait for a number of sleeps to have begun.
class GatedSleeper {
public:
    explicit GatedSleeper(int freeSleeps = 0) : m_freeSleeps(freeSleeps) { }

    // Forgets every sleep, for the next loop.
    void restart(int freeSleeps)
    {
        std::lock_guard lock(m_mutex);
        m_freeSleeps = freeSleeps;
        m_permits = 0;
        m_durations.clear();
    }

    CaptureScheduler::Sleeper sleeper()
    {
        return [this](std::chrono::seconds duration, const StopSignal& stop) { sleep(duration, stop); };
    }

    void sleep(std::chrono::seconds duration, const StopSignal& stop)
    {
        std::unique_lock lock(m_mutex);
        m_durations.push_back(duration);
        m_changed.notify_all();
        if (static_cast<int>(m_durations.size()) <= m_freeSleeps)
            return;
        // The stop request has no way to wake this fake's own condition
        // variable, so the wait looks at it every few milliseconds.
        while (!m_changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return m_permits > 0; })
            && !stop.requested()) { }
        if (m_permits > 0)
            --m_permits;
    }

    // True once at least `count` sleeps have begun.
    bool waitForSleeps(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60),
            [&] { return static_cast<int>(m_durations.size()) >= count; });
    }

    void allowPasses(int count)
    {
        std::lock_guard lock(m_mutex);
        m_permits += count;
        m_changed.notify_all();
    }

    int sleeps() const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_durations.size());
    }
    std::vector<std::chrono::seconds> durations() const
    {
        std::lock_guard lock(m_mutex);
        return m_durations;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_freeSleeps;
    int m_permits = 0;
    std::vector<std::chrono::seconds> m_durations;
};

// What the failure callback was given: the error's message and the count.
using FailureReports = std::vector<std::pair<std::string, std::int64_t>>;

// Everything a scheduler needs, with the parts each test changes at hand.
class SchedulerTest : public ::testing::Test {
protected:
    std::shared_ptr<CaptureScheduler> makeScheduler(CaptureScheduler::Sleeper sleeper = {})
    {
        std::shared_ptr<DatabaseManaging> captureStore = realStore ? realStore : std::shared_ptr<DatabaseManaging>(db);
        return std::make_shared<CaptureScheduler>(capturer, ocr, captureStore, encoder, settings, storage,
            [this] { return foreground; }, summarizer, failureThreshold,
            [this](std::exception_ptr error, std::int64_t count) {
                std::lock_guard lock(failureMutex);
                failureReports.emplace_back(messageOf(error), count);
            },
            [this] { return clock(); }, std::move(sleeper));
    }

    static std::string messageOf(std::exception_ptr error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& thrown) {
            return thrown.what();
        }
    }

    FailureReports failures()
    {
        std::lock_guard lock(failureMutex);
        return failureReports;
    }

    std::shared_ptr<KeyRecordingStore> store = std::make_shared<KeyRecordingStore>();
    std::shared_ptr<AppSettings> settings
        = std::make_shared<AppSettings>(store, std::make_shared<MemorySecretStore>());
    std::shared_ptr<FakeCapturer> capturer = std::make_shared<FakeCapturer>();
    std::shared_ptr<FakeOCR> ocr = std::make_shared<FakeOCR>();
    std::shared_ptr<FakeDatabase> db = std::make_shared<FakeDatabase>();
    // Used instead of `db` when set.
    std::shared_ptr<DatabaseManaging> realStore;
    std::shared_ptr<FakeEncoder> encoder = std::make_shared<FakeEncoder>();
    std::shared_ptr<FakeSummarizer> summarizer;
    TemporaryDirectory folder;
    std::filesystem::path storage = folder.path();
    std::optional<std::string> foreground;
    std::int64_t failureThreshold = 3;
    std::function<Timestamp()> clock = currentTimestamp;

    std::mutex failureMutex;
    FailureReports failureReports;
};

} // namespace kastorel::testing
