// One capture tick against fakes: the foreground exclusion, the displays
// asked for, failure counting, what each record carries, and a failed insert.
#include "SchedulerFakes.h"

#include <algorithm>

using namespace kastorel;
using namespace kastorel::testing;

namespace {

// Collects each record's display number in the order the records reached the database, so a test
// can compare that order with the order of the capturer's frames.
std::vector<std::uint32_t> displaysOf(const std::vector<Capture>& records)
{
    std::vector<std::uint32_t> ids;
    for (const auto& record : records)
        ids.push_back(record.displayID);
    return ids;
}

// An empty subclass that gives these tests their own suite name. Each TEST_F gets a fresh
// SchedulerTest, so its fakes, settings and folder start new.
class TickTest : public SchedulerTest { };

} // namespace

TEST_F(TickTest, ExclusionComparesWholeTextsUpToCanonicalEquivalence)
{
    struct Case {
        const char* foreground;
        std::vector<std::string> excluded;
        bool captured;
    };
    // A tick is skipped only when the whole foreground name equals an excluded entry. Case, a
    // trailing space, a missing extension and a wildcard each count as a different name, and an
    // empty list excludes nothing.
    const Case cases[] = {
        { "Firefox.exe", { "Other.exe", "Firefox.exe" }, false },
        { "firefox.exe", { "Firefox.exe" }, true },
        { "Firefox.exe ", { "Firefox.exe" }, true },
        { "Firefox", { "Firefox.exe" }, true },
        { "Firefox.exe", { "*.exe" }, true },
        { "Firefox.exe", {}, true },
        { "", { "" }, false },
        // "é" as one code point against "e" and a combining acute accent.
        { "caf\u00e9.exe", { "cafe\u0301.exe" }, false },
        { "cafe\u0301.exe", { "caf\u00e9.exe" }, false },
        { "Caf\u00e9.exe", { "caf\u00e9.exe" }, true },
        // Angstrom sign and A with ring above are one character.
        { "\u212b.exe", { "\u00c5.exe" }, false },
        // A ligature equals its letters only by compatibility, not canonically.
        { "\ufb01le.exe", { "file.exe" }, true },
        // Broken UTF-8 never matches a different broken name.
        { "\xff.exe", { "\xfe.exe" }, true },
        { "\xff.exe", { "\xff.exe" }, false },
    };
    // The capturer is shared by every case, so each case counts the requests added since it began.
    // With no enabled displays set, a tick that is not skipped makes one captureDisplays call.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.foreground);
        foreground = test.foreground;
        settings->setExcludedBundleIDs(test.excluded);
        auto before = capturer->requests().size();
        makeScheduler()->tick();
        EXPECT_EQ(capturer->requests().size() - before, test.captured ? 1u : 0u);
    }
}

// Two failures bring the count to 2. The excluded tick neither throws nor touches the count, so
// the fourth tick is the third failure and reports 3. Had the skip reset the count, nothing would
// be reported; had it counted as a failure, the report would have come one tick sooner.
TEST_F(TickTest, ExcludedTickLeavesTheFailureCountAlone)
{
    capturer->failEveryCapture();
    settings->setExcludedBundleIDs({ "Vault.exe" });
    auto scheduler = makeScheduler();
    EXPECT_THROW(scheduler->tick(), std::runtime_error);
    EXPECT_THROW(scheduler->tick(), std::runtime_error);
    foreground = "Vault.exe";
    EXPECT_NO_THROW(scheduler->tick());
    foreground = std::nullopt;
    EXPECT_THROW(scheduler->tick(), std::runtime_error);
    EXPECT_EQ(failures(), (FailureReports { { "no display", 3 } }));
    EXPECT_TRUE(db->inserted().empty());
}

// Two enabled displays give two records per tick. The first tick has a foreground name and the
// second has none, so records 0 and 1 carry the name and records 2 and 3 carry nothing.
TEST_F(TickTest, ForegroundNameGoesIntoEveryRecordAndAnAbsentOneSkipsTheList)
{
    settings->setEnabledDisplayIDs({ 1, 2 });
    settings->setExcludedBundleIDs({ "Vault.exe" });
    foreground = "Editor.exe";
    makeScheduler()->tick();
    auto keys = store->keysRead();
    // The exclusion list is read once per tick, not once per display.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "excludedBundleIDs"), 1);
    store->forgetReads();
    foreground = std::nullopt;
    makeScheduler()->tick();

    keys = store->keysRead();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "excludedBundleIDs"), 0);
    auto records = db->inserted();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].appBundle, "Editor.exe");
    EXPECT_EQ(records[1].appBundle, "Editor.exe");
    EXPECT_FALSE(records[2].appBundle);
    EXPECT_FALSE(records[3].appBundle);
}

// The enabled list goes to the capturer unchanged, with its duplicate and its order. The responder
// answers 1 then 2, and the records keep that order rather than the request's.
TEST_F(TickTest, EnabledDisplaysPassThroughAndRecordsFollowTheCapturersOrder)
{
    settings->setEnabledDisplayIDs({ 2, 2, 1 });
    capturer->respondWith([](const std::vector<std::uint32_t>&) {
        return std::vector<DisplayFrame> { { 1, frameOfDisplay(1) }, { 2, frameOfDisplay(2) } };
    });
    makeScheduler()->tick();
    EXPECT_EQ(capturer->requests(), (std::vector<std::vector<std::uint32_t>> { { 2, 2, 1 } }));
    EXPECT_EQ(displaysOf(db->inserted()), (std::vector<std::uint32_t> { 1, 2 }));
}

// With no enabled displays, the request is the capturer's available list in its own order, here 3
// then 1.
TEST_F(TickTest, NoEnabledDisplaysMeansEveryAvailableOne)
{
    capturer->setAvailable({ 3, 1 });
    makeScheduler()->tick();
    EXPECT_EQ(capturer->requests(), (std::vector<std::vector<std::uint32_t>> { { 3, 1 } }));
    EXPECT_EQ(displaysOf(db->inserted()), (std::vector<std::uint32_t> { 3, 1 }));
}

// Each failing tick throws the capture error to the caller. The count keeps running after a
// report, so across seven failures the callback fires at 3 and 6, and the seventh failure goes
// unreported.
TEST_F(TickTest, RepeatedCaptureFailuresReachTheCallbackAtEveryMultipleOfTheThreshold)
{
    capturer->failEveryCapture();
    auto scheduler = makeScheduler();
    for (int attempt = 1; attempt <= 7; ++attempt) {
        try {
            scheduler->tick();
            ADD_FAILURE() << "tick " << attempt << " did not fail";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "no display");
        }
    }
    EXPECT_EQ(failures(), (FailureReports { { "no display", 3 }, { "no display", 6 } }));
}

// With no displays available, a tick asks for an empty list. A capture that succeeds with no
// frames still resets the count: failures 1 and 2, a success back to 0, then 1 and 2 with no
// report, and the third reports 3.
TEST_F(TickTest, AnEmptyCaptureResetsTheFailureCount)
{
    bool failing = true;
    capturer->setAvailable({});
    capturer->respondWith([&](const auto&) -> std::vector<DisplayFrame> {
        if (failing)
            throw std::runtime_error("no display");
        return {};
    });
    auto scheduler = makeScheduler();
    EXPECT_THROW(scheduler->tick(), std::runtime_error);
    EXPECT_THROW(scheduler->tick(), std::runtime_error);
    failing = false;
    scheduler->tick();
    EXPECT_EQ(capturer->requests().back(), std::vector<std::uint32_t> {});
    failing = true;
    EXPECT_THROW(scheduler->tick(), std::runtime_error);
    EXPECT_THROW(scheduler->tick(), std::runtime_error);
    EXPECT_TRUE(failures().empty());
    EXPECT_THROW(scheduler->tick(), std::runtime_error);
    EXPECT_EQ(failures(), (FailureReports { { "no display", 3 } }));
    EXPECT_TRUE(db->inserted().empty());
}

// A threshold of 0 turns the callback off however many failures pile up.
TEST_F(TickTest, ThresholdOfZeroNeverCallsBack)
{
    failureThreshold = 0;
    capturer->failEveryCapture();
    auto scheduler = makeScheduler();
    for (int attempt = 0; attempt < 4; ++attempt)
        EXPECT_THROW(scheduler->tick(), std::runtime_error);
    EXPECT_TRUE(failures().empty());
}

// Text is stored whenever recognition runs and returns, even an empty string. A summary needs the
// switch, a summarizer and non-empty text. A failed recognition or summary leaves that field
// empty, yet the tick still inserts its record.
TEST_F(TickTest, RecognitionAndSummaryFollowTheSwitches)
{
    enum class Recognizer { text, empty, fails };
    struct Case {
        const char* name;
        bool ocrEnabled;
        bool summaryEnabled;
        bool withSummarizer;
        Recognizer recognizer;
        bool summarizerFails;
        std::optional<std::string> text;
        std::optional<std::string> summary;
        int recognitions;
        int summaries;
    };
    const Case cases[] = {
        { "text and summary", true, true, true, Recognizer::text, false, "text of 1", "summary: text of 1", 1, 1 },
        { "recognition off", false, true, true, Recognizer::text, false, std::nullopt, std::nullopt, 0, 0 },
        { "nothing recognised", true, true, true, Recognizer::empty, false, "", std::nullopt, 1, 0 },
        { "recognition fails", true, true, true, Recognizer::fails, false, std::nullopt, std::nullopt, 1, 0 },
        { "summary off", true, false, true, Recognizer::text, false, "text of 1", std::nullopt, 1, 0 },
        { "no summarizer", true, true, false, Recognizer::text, false, "text of 1", std::nullopt, 1, 0 },
        { "summary fails", true, true, true, Recognizer::text, true, "text of 1", std::nullopt, 1, 1 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        settings->setOcrEnabled(test.ocrEnabled);
        settings->setClaudeEnabled(test.summaryEnabled);
        // A new recogniser and database for each case make the call counts start at 0 and the
        // first record's id 1. Both are replaced before makeScheduler, which reads the fixture's
        // members.
        ocr = std::make_shared<FakeOCR>();
        // Captures the case by reference. This holds because the scheduler only calls the
        // recogniser inside this iteration's tick.
        ocr->respond = [&](const CapturedImage& image) -> std::string {
            switch (test.recognizer) {
            case Recognizer::empty: return "";
            case Recognizer::fails: throw std::runtime_error("engine gone");
            case Recognizer::text: break;
            }
            return "text of " + std::to_string(displayOfFrame(image));
        };
        // Null means the scheduler is built without a summarizer, so no summary can be made
        // however the switch is set.
        summarizer = test.withSummarizer ? std::make_shared<FakeSummarizer>() : nullptr;
        if (summarizer)
            summarizer->fails = test.summarizerFails;
        db = std::make_shared<FakeDatabase>();

        makeScheduler()->tick();

        auto records = db->inserted();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].ocrText, test.text);
        EXPECT_EQ(records[0].aiSummary, test.summary);
        EXPECT_FALSE(records[0].appName);
        EXPECT_FALSE(records[0].isArchived);
        // FakeDatabase numbers records by how many it has inserted, so the single record gets 1.
        EXPECT_EQ(records[0].id, 1);
        EXPECT_EQ(ocr->calls, test.recognitions);
        EXPECT_EQ(summarizer ? summarizer->calls.load() : 0, test.summaries);
    }
}

// The recogniser turns recognition off while handling the first frame, and the second frame then
// gets no text. The switch is read again for each frame, not once per tick.
TEST_F(TickTest, RecognitionSwitchIsReadForEveryFrame)
{
    settings->setEnabledDisplayIDs({ 1, 2 });
    ocr->respond = [this](const CapturedImage&) {
        settings->setOcrEnabled(false);
        return std::string("first");
    };
    makeScheduler()->tick();
    auto records = db->inserted();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].ocrText, "first");
    EXPECT_FALSE(records[1].ocrText);
    EXPECT_EQ(ocr->calls, 1);
}

// The frame's file goes with its record: no record will ever name it.
TEST_F(TickTest, FailedInsertEndsTheTickAndLeavesNoFile)
{
    // With a threshold of 1, any failure that counted would be reported at once.
    failureThreshold = 1;
    settings->setEnabledDisplayIDs({ 1, 2 });
    db->failingInsert = 1;
    auto scheduler = makeScheduler();
    try {
        scheduler->tick();
        ADD_FAILURE() << "the tick did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "database is locked");
    }
    // Recognition and encoding ran once, for display 1 only: the failed first insert ends the tick
    // before display 2 is handled.
    EXPECT_TRUE(db->inserted().empty());
    EXPECT_EQ(ocr->calls, 1);
    ASSERT_EQ(encoder->qualities().size(), 1u);
    // Only regular files count. Folders the save created may remain, but no image may.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(storage))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();

    // Had the insert counted as a capture failure, this one would be the second.
    capturer->failEveryCapture();
    EXPECT_THROW(scheduler->tick(), std::runtime_error);
    EXPECT_EQ(failures(), (FailureReports { { "no display", 1 } }));
}
