// The loop around the ticks: the retention cleanup and its cadence, the
// sleep between passes, stopping, and who keeps the scheduler alive.
#include "SchedulerFakes.h"

#include <fstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace kastorel;
using namespace kastorel::testing;
using namespace std::chrono_literals;

namespace {

class LoopTest : public SchedulerTest {
protected:
    LoopTest()
    {
        // Ticks that capture nothing keep thousands of passes cheap.
        capturer->setAvailable({});
        settings->setRetentionDays(1);
        // The pass during which each cleanup ran, counted from 1.
        db->onDelete = [this] { cleanupPasses.push_back(sleeper.sleeps() + 1); };
    }

    // Starts a loop that runs `passes` passes and then waits in its sleep
    // until it is stopped; returns once it has ended.
    void runPasses(int passes)
    {
        sleeper.restart(passes - 1);
        auto scheduler = makeScheduler(sleeper.sleeper());
        scheduler->start();
        ASSERT_TRUE(sleeper.waitForSleeps(passes));
        scheduler->stop();
        ASSERT_TRUE(becomesReady(scheduler->loopEnded()));
    }

    // True once the capturer has been asked `count` times; gives up after a
    // minute, far beyond what any wait below needs.
    bool capturesReach(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (capturer->requests().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    GatedSleeper sleeper;
    // Written only on the loop thread, read after it ended.
    std::vector<int> cleanupPasses;
};

// Sleeps for real, as long as asked unless stopped or woken, but without the
// real sleeper's periodic look at the settings; records each sleep asked for
// with the number of captures made by then.
class RecordingSleeper {
public:
    struct Sleep {
        std::chrono::seconds duration;
        std::size_t captures;
    };

    explicit RecordingSleeper(std::shared_ptr<FakeCapturer> capturer) : m_capturer(std::move(capturer)) { }

    CaptureScheduler::Sleeper sleeper()
    {
        return [this](std::chrono::seconds duration, StopSignal& stop) {
            {
                std::lock_guard lock(m_mutex);
                m_sleeps.push_back({ duration, m_capturer->requests().size() });
                m_changed.notify_all();
            }
            stop.sleepFor(duration);
        };
    }

    bool waitForSleeps(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_sleeps.size() >= count; });
    }

    std::vector<Sleep> sleeps() const
    {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }

private:
    const std::shared_ptr<FakeCapturer> m_capturer;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Sleep> m_sleeps;
};

} // namespace

TEST_F(LoopTest, CleanupRunsAfterEveryPassWhoseNumberIsAMultipleOfTheCadence)
{
    struct Case {
        std::int64_t interval;
        int passes;
        std::vector<int> cleanups;
    };
    const Case cases[] = {
        { 10, 720, { 360, 720 } },
        { 30, 240, { 120, 240 } },
        { 1201, 4, { 2, 4 } },
        { 1800, 4, { 2, 4 } },
        { 1200, 6, { 3, 6 } },
        { 3600, 3, { 1, 2, 3 } },
        { 7200, 2, { 1, 2 } },
        { 1, 3600, { 3600 } },
        // Out of the callers' range: taken as one second.
        { 0, 3600, { 3600 } },
        { -5, 3600, { 3600 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.interval);
        cleanupPasses.clear();
        settings->setCaptureInterval(test.interval);
        runPasses(test.passes);
        EXPECT_EQ(cleanupPasses, test.cleanups);
        EXPECT_EQ(capturer->requests().size(), static_cast<std::size_t>(test.passes));
        capturer = std::make_shared<FakeCapturer>();
        capturer->setAvailable({});
    }
}

TEST_F(LoopTest, FailedAndExcludedTicksCountAsPasses)
{
    settings->setCaptureInterval(1200);
    settings->setExcludedBundleIDs({ "Vault.exe" });
    foreground = "Vault.exe";
    runPasses(3);
    EXPECT_EQ(cleanupPasses, std::vector<int> { 3 });
    EXPECT_TRUE(capturer->requests().empty());

    cleanupPasses.clear();
    foreground = std::nullopt;
    capturer->failEveryCapture();
    runPasses(3);
    EXPECT_EQ(cleanupPasses, std::vector<int> { 3 });
    EXPECT_EQ(failures(), (FailureReports { { "no display", 3 } }));
}

TEST_F(LoopTest, SleepsTheIntervalReadAfterTheCleanup)
{
    settings->setCaptureInterval(3600);
    db->onDelete = [this] { settings->setCaptureInterval(60); };
    runPasses(2);
    EXPECT_EQ(sleeper.durations(), (std::vector<std::chrono::seconds> { 60s, 60s }));
}

TEST_F(LoopTest, SleepStaysWithinOneSecondAndTheLongestInterval)
{
    struct Case {
        std::int64_t interval;
        std::chrono::seconds sleep;
    };
    const Case cases[] = {
        { 1, 1s },
        { 10, 10s },
        { 0, 1s },
        { -30, 1s },
        { INT64_MIN, 1s },
        { CaptureScheduler::longestInterval, std::chrono::seconds(18'446'744'073) },
        { CaptureScheduler::longestInterval + 1, std::chrono::seconds(18'446'744'073) },
        { INT64_MAX, std::chrono::seconds(18'446'744'073) },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.interval);
        settings->setCaptureInterval(test.interval);
        runPasses(1);
        EXPECT_EQ(sleeper.durations(), std::vector<std::chrono::seconds> { test.sleep });
    }
}

// The loop sleeps a day when the interval becomes a few seconds: through
// the icon's menu, which wakes the loop, or by an edit of the settings
// behind its back, which the real sleep looks for every few seconds. Either
// way the next capture comes seconds later, not the next day.
TEST_F(LoopTest, ANewIntervalEndsALongSleep)
{
    for (bool throughTheMenu : { true, false }) {
        SCOPED_TRACE(throughTheMenu ? "the menu's 5 s" : "1 s written behind the menu's back");
        capturer = std::make_shared<FakeCapturer>();
        settings->setCaptureInterval(86400);
        auto scheduler = makeScheduler();
        scheduler->start();
        ASSERT_TRUE(capturesReach(1));
        if (throughTheMenu) {
            settings->setCaptureInterval(5);
            scheduler->intervalChanged();
        } else {
            store->write("captureInterval", 1);
        }
        EXPECT_TRUE(capturesReach(2));
        scheduler->stop();
        ASSERT_TRUE(becomesReady(scheduler->loopEnded()));
    }
}

TEST_F(LoopTest, ANewIntervalCountsFromTheEndOfTheLastPass)
{
    capturer->setAvailable({ 1 });
    settings->setCaptureInterval(86400);
    RecordingSleeper recording(capturer);
    auto scheduler = makeScheduler(recording.sleeper());
    scheduler->start();
    ASSERT_TRUE(recording.waitForSleeps(1));

    // The interval becomes `interval`: the sleep asked for next.
    auto change = [&](std::int64_t interval, std::size_t sleepsBefore) {
        settings->setCaptureInterval(interval);
        scheduler->intervalChanged();
        EXPECT_TRUE(recording.waitForSleeps(sleepsBefore + 1));
        auto sleeps = recording.sleeps();
        return sleeps.size() > sleepsBefore ? sleeps[sleepsBefore] : RecordingSleeper::Sleep {};
    };

    // Still ahead: the loop sleeps what is left of the new interval.
    auto rest = change(3600, 1);
    EXPECT_LE(rest.duration, 3600s);
    EXPECT_GT(rest.duration, 3000s);
    EXPECT_EQ(rest.captures, 1u);

    // Already past: the next pass runs at once, without another sleep.
    std::this_thread::sleep_for(1100ms);
    auto afterNextPass = change(1, 2);
    EXPECT_EQ(afterNextPass.duration, 1s);
    EXPECT_EQ(afterNextPass.captures, 2u);

    scheduler->stop();
    ASSERT_TRUE(becomesReady(scheduler->loopEnded()));
}

// Settings that cannot be read for a while cost only the steps that read
// them: the failed passes count, no retention is guessed, the loop sleeps
// the interval last read (the default before any), and goes on.
TEST_F(LoopTest, SettingsThatCannotBeReadCostOnlyThePassesTheySpoil)
{
    using namespace std::chrono;
    struct Case {
        const char* name;
        std::vector<bool> readsFail; // for each pass
        std::vector<seconds> sleeps;
        std::vector<int> cleanups;
        std::size_t records;
    };
    const Case cases[] = {
        { "failing from the start", { true, true, false }, { 10s, 10s, 3600s }, { 3 }, 1 },
        { "failing for a while", { false, true, true, false }, { 3600s, 3600s, 3600s, 3600s }, { 1, 4 }, 2 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        capturer = std::make_shared<FakeCapturer>();
        db = std::make_shared<FakeDatabase>();
        db->onDelete = [this] { cleanupPasses.push_back(sleeper.sleeps() + 1); };
        cleanupPasses.clear();
        store->readsFail = false;
        settings->setCaptureInterval(3600);
        sleeper.restart(0);

        store->readsFail = test.readsFail[0];
        auto scheduler = makeScheduler(sleeper.sleeper());
        scheduler->start();
        const int passes = static_cast<int>(test.readsFail.size());
        for (int pass = 1; pass <= passes; ++pass) {
            ASSERT_TRUE(sleeper.waitForSleeps(pass));
            if (pass < passes) {
                store->readsFail = test.readsFail[pass];
                sleeper.allowPasses(1);
            }
        }
        scheduler->stop();
        ASSERT_TRUE(becomesReady(scheduler->loopEnded()));
        store->readsFail = false;

        EXPECT_EQ(sleeper.durations(), test.sleeps);
        EXPECT_EQ(cleanupPasses, test.cleanups);
        EXPECT_EQ(db->inserted().size(), test.records);
    }
}

#ifdef _WIN32
// A Windows file name need not be valid UTF-16; such a name has no text,
// where converting it would throw.
TEST(CaptureImageTreeNames, ANameThatIsNotValidUTF16HasNoText)
{
    const std::filesystem::path folder = L"C:\\captures\\.pending";
    EXPECT_EQ(CaptureImageTree::nameAsText(folder / L"2026+03+05+1772703015_1.jpg.part"),
        "2026+03+05+1772703015_1.jpg.part");
    const std::filesystem::path odd = folder / std::wstring(L"\xD800 lone half.jpg.part");
    EXPECT_ANY_THROW(odd.filename().string());
    EXPECT_EQ(CaptureImageTree::nameAsText(odd), std::nullopt);
}

// Wine keeps no such name (it turns what it cannot read into U+FFFD), so
// this runs on Windows itself. A file in the pending folder whose name is
// not valid UTF-16 cannot be
// one of the loop's own: it is left alone, and the saves around it are
// finished as at any start.
TEST_F(LoopTest, APendingFileWhoseNameIsNoTextIsLeftAlone)
{
    const auto pending = storage / "captures" / ".pending";
    std::filesystem::create_directories(pending);
    std::ofstream(pending / "2026+03+05+1772703015_1.jpg.part", std::ios::binary) << "\xFF\xD8 image \xFF\xD9";
    db->otherImagePaths = { "captures/2026/03/05/1772703015_1.jpg" };
    const std::filesystem::path odd = pending / std::wstring(L"\xD800 lone half.jpg.part");
    const HANDLE file
        = CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "this file system takes no such name";
    CloseHandle(file);

    runPasses(1);

    EXPECT_EQ(capturer->requests().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(storage / "captures/2026/03/05/1772703015_1.jpg"));
    EXPECT_TRUE(std::filesystem::exists(odd));
}
#endif

TEST_F(LoopTest, StopDuringTheSleepEndsTheLoopBeforeAnotherTick)
{
    runPasses(1);
    EXPECT_EQ(capturer->requests().size(), 1u);
    EXPECT_EQ(sleeper.sleeps(), 1);
}

TEST_F(LoopTest, StopCutsTheRealSleepShort)
{
    settings->setCaptureInterval(3600);
    std::promise<void> cleaned;
    db->onDelete = [&] { cleaned.set_value(); };
    auto scheduler = makeScheduler();
    scheduler->start();
    ASSERT_TRUE(becomesReady(cleaned.get_future().share()));
    scheduler->stop();
    ASSERT_TRUE(becomesReady(scheduler->loopEnded()));
    EXPECT_EQ(capturer->requests().size(), 1u);
}

TEST_F(LoopTest, StopDuringATickLetsItFinishWithItsCleanupAndSkipsTheSleep)
{
    settings->setCaptureInterval(3600);
    capturer->setAvailable({ 1 });
    std::promise<void> capturing;
    std::promise<void> release;
    auto released = release.get_future().share();
    capturer->respondWith([&](const std::vector<std::uint32_t>& ids) {
        capturing.set_value();
        released.wait();
        return std::vector<DisplayFrame> { { ids.at(0), frameOfDisplay(ids.at(0)) } };
    });
    auto scheduler = makeScheduler();
    scheduler->start();
    ASSERT_TRUE(becomesReady(capturing.get_future().share()));
    scheduler->stop();
    release.set_value();
    // The real sleeper: a sleep of the whole hour would not end in time.
    ASSERT_TRUE(becomesReady(scheduler->loopEnded()));
    EXPECT_EQ(db->inserted().size(), 1u);
    EXPECT_EQ(db->deletions(), std::vector<double> { 86400.0 });
    EXPECT_EQ(capturer->requests().size(), 1u);
}

TEST_F(LoopTest, TheLoopKeepsTheSchedulerAliveAfterItsOwnerLetsGo)
{
    auto scheduler = makeScheduler(sleeper.sleeper());
    scheduler->start();
    auto ended = scheduler->loopEnded();
    std::weak_ptr<CaptureScheduler> watcher = scheduler;
    scheduler.reset();

    ASSERT_TRUE(sleeper.waitForSleeps(1));
    EXPECT_FALSE(watcher.expired());
    sleeper.allowPasses(1);
    ASSERT_TRUE(sleeper.waitForSleeps(2));
    EXPECT_EQ(capturer->requests().size(), 2u);

    if (auto still = watcher.lock())
        still->stop();
    ASSERT_TRUE(becomesReady(ended));
    // The last reference went with the loop, on its own thread.
    EXPECT_TRUE(watcher.expired());
}

TEST_F(LoopTest, StartsAgainOnlyAfterTheEarlierLoopHasEnded)
{
    auto scheduler = makeScheduler(sleeper.sleeper());
    scheduler->start();
    auto first = scheduler->loopEnded();
    ASSERT_TRUE(sleeper.waitForSleeps(1));
    scheduler->start();
    scheduler->stop();
    ASSERT_TRUE(becomesReady(first));
    ASSERT_TRUE(becomesReady(scheduler->loopEnded()));
    EXPECT_EQ(capturer->requests().size(), 1u);

    scheduler->start();
    ASSERT_TRUE(sleeper.waitForSleeps(2));
    EXPECT_EQ(capturer->requests().size(), 2u);
    scheduler->stop();
    ASSERT_TRUE(becomesReady(scheduler->loopEnded()));
}

TEST(CaptureSchedulerStart, NeedsSharedOwnership)
{
    auto settings = std::make_shared<AppSettings>(
        std::make_shared<MemoryKeyValueStore>(), std::make_shared<MemorySecretStore>());
    CaptureScheduler scheduler(std::make_shared<FakeCapturer>(), std::make_shared<FakeOCR>(),
        std::make_shared<FakeDatabase>(), std::make_shared<FakeEncoder>(), settings, "/nonexistent", {}, nullptr,
        3, {});
    EXPECT_THROW(scheduler.start(), std::bad_weak_ptr);
    EXPECT_FALSE(scheduler.loopEnded().valid());
}

TEST(CaptureSchedulerCleanup, DeletesOnlyForARetentionAboveZero)
{
    struct Case {
        std::optional<std::int64_t> days;
        std::vector<double> deletions;
    };
    const Case cases[] = {
        { std::nullopt, {} },
        { 0, {} },
        { -1, {} },
        { 1, { 86400.0 } },
        { 7, { 604800.0 } },
        { 30, { 2592000.0 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.days.value_or(-999));
        AppSettings settings(std::make_shared<MemoryKeyValueStore>(), std::make_shared<MemorySecretStore>());
        settings.setRetentionDays(test.days);
        FakeDatabase db;
        TemporaryDirectory folder;
        CaptureScheduler::runCleanup(db, settings, folder.path());
        EXPECT_EQ(db.deletions(), test.deletions);
    }
}

TEST(CaptureSchedulerCleanup, SwallowsTheStoresError)
{
    AppSettings settings(std::make_shared<MemoryKeyValueStore>(), std::make_shared<MemorySecretStore>());
    settings.setRetentionDays(30);
    FakeDatabase db;
    TemporaryDirectory folder;
    db.deleteFails = true;
    EXPECT_NO_THROW(CaptureScheduler::runCleanup(db, settings, folder.path()));
    EXPECT_EQ(db.deletions().size(), 1u);
}

TEST(CaptureSchedulerSleep, EndsWhenStopIsRequestedBeforeOrDuringTheSleep)
{
    for (bool stopFirst : { true, false }) {
        SCOPED_TRACE(stopFirst ? "stopped before" : "stopped during");
        for (auto duration : { std::chrono::seconds(3600), std::chrono::seconds(CaptureScheduler::longestInterval) }) {
            StopSignal stop;
            if (stopFirst)
                stop.request();
            std::promise<void> woke;
            auto wokeUp = woke.get_future().share();
            std::jthread sleeping([&] {
                CaptureScheduler::sleepUnlessStopped(duration, stop);
                woke.set_value();
            });
            stop.request();
            EXPECT_TRUE(becomesReady(wokeUp));
        }
    }
}
