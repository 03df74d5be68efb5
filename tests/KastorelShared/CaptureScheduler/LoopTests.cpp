// The loop around the ticks: the retention cleanup and its cadence, the
// sleep between passes, stopping, and who keeps the scheduler alive.
#include "SchedulerFakes.h"

#include <thread>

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

    GatedSleeper sleeper;
    // Written only on the loop thread, read after it ended.
    std::vector<int> cleanupPasses;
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
