// The capture loop's files against a real store in a real folder: retention
// removes the images of the records it deletes and nothing else, a failed
// insert or a full disk leaves no file that no record names or that is not
// whole, two writers in one second never share a file, and a loop killed at
// any moment leaves every record with its whole image or none.
#include "Database/DatabaseError.h"
#include "Database/DatabaseManager.h"
#include "Database/InterimMemoryStore.h"
#include "Database/SQLiteConnection.h"
#include "SchedulerFakes.h"
#include "support/ChildProgram.h"

#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <thread>

using namespace kastorel;
using namespace kastorel::testing;
using namespace std::chrono;

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Begins with the start-of-image marker and ends with the end-of-image one:
// nothing cut off and nothing empty.
bool isWholeJPEG(const fs::path& file)
{
    auto bytes = contentsOf(file);
    return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF
        && bytes.back() == 0xD9;
}

// Every regular file below the folder, as paths relative to `base` with "/".
std::set<std::string> filesBelow(const fs::path& folder, const fs::path& base)
{
    std::set<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_regular_file())
            files.insert(entry->path().lexically_relative(base).generic_string());
    }
    return files;
}

std::string integrityOf(const fs::path& database)
{
    SQLiteConnection connection(database.string(), SQLITE_OPEN_READWRITE);
    auto statement = connection.prepare("PRAGMA integrity_check");
    return statement.step() ? statement.columnText(0) : "no answer";
}

class WritePathTest : public SchedulerTest {
protected:
    fs::path databasePath() const { return storage / "captures.sqlite"; }

    std::shared_ptr<DatabaseManager> openRealStore()
    {
        auto opened = std::make_shared<DatabaseManager>(databasePath().string());
        realStore = opened;
        return opened;
    }

    // Captures displays 1 and 2 into the real store `oldTicks` times `age`
    // before `now` and once at `now`: the image paths of the records older
    // than a day, and of the others.
    std::pair<std::vector<std::string>, std::vector<std::string>> captureOldAndYoung(
        Timestamp now, days age, int oldTicks)
    {
        settings->setEnabledDisplayIDs({ 1, 2 });
        clock = [=] { return now - age; };
        auto scheduler = makeScheduler();
        for (int i = 0; i < oldTicks; ++i)
            scheduler->tick();
        clock = [=] { return now; };
        scheduler->tick();
        std::vector<std::string> oldImages;
        std::vector<std::string> youngImages;
        for (const auto& record : realStore->fetchRecent(-1))
            (record.capturedAt < now - days(1) ? oldImages : youngImages).push_back(record.imagePath);
        return { oldImages, youngImages };
    }
};

// A frame that carries a serial number, and an encoder and a recogniser
// that put it in the file and the text, so that each file can be matched
// with the record it belongs to.
CapturedImage frameWithSerial(std::uint32_t serial)
{
    std::vector<std::uint8_t> pixels(16, 0);
    for (int i = 0; i < 4; ++i)
        pixels[i] = static_cast<std::uint8_t>(serial >> (8 * i));
    return CapturedImage(2, 2, 8, std::move(pixels));
}

std::uint32_t serialOf(const CapturedImage& image)
{
    std::uint32_t serial = 0;
    for (int i = 0; i < 4; ++i)
        serial |= static_cast<std::uint32_t>(image.bytes()[i]) << (8 * i);
    return serial;
}

std::vector<std::uint8_t> jpegWithSerial(std::uint32_t serial)
{
    std::string text = "\xFF\xD8" + std::to_string(serial) + "\xFF\xD9";
    return { text.begin(), text.end() };
}

class SerialEncoder final : public ImageEncoding {
public:
    std::vector<std::uint8_t> encodeJPEG(const CapturedImage& image, double) override
    {
        return jpegWithSerial(serialOf(image));
    }
};

} // namespace

TEST_F(WritePathTest, RetentionRemovesTheImagesOfTheDeletedCapturesAndNothingElse)
{
    auto store = openRealStore();
    const auto now = currentTimestamp();
    const auto [oldImages, youngImages] = captureOldAndYoung(now, days(10), 1);
    ASSERT_EQ(oldImages.size(), 2u);
    ASSERT_EQ(youngImages.size(), 2u);

    // Old records whose files are not the scheduler's to remove.
    TemporaryDirectory outside;
    std::ofstream(outside / "imported.png") << "an imported screenshot";
    std::ofstream(outside / "absolute.jpg") << "somebody's picture";
    std::ofstream(storage / "beside.jpg") << "beside the tree";
    fs::create_directories(outside / "01/01");
    std::ofstream(outside / "01/01/linked.jpg") << "reached through a link";
    fs::create_directory_symlink(outside.path(), storage / "captures/2019");
    fs::create_directories(storage / "captures/2018/01/01/stuck.jpg");
    std::ofstream(storage / "captures/2018/01/01/stuck.jpg/inner") << "a folder cannot go as a file";
    const std::pair<std::string, bool> others[] = {
        { (outside / "imported.png").string(), true },
        { (outside / "absolute.jpg").string(), false },
        { "captures/2026/../../beside.jpg", false },
        { "captures/../beside.jpg", false },
        { "captures/2019/01/01/linked.jpg", false },
        { "captures/2018/01/01/stuck.jpg", false },
    };
    for (const auto& [path, imported] : others) {
        Capture record(now - days(10), 1, path, imported);
        store->insert(record);
    }

    settings->setRetentionDays(7);
    CaptureScheduler::runCleanup(*store, *settings, storage);

    EXPECT_EQ(store->fetchRecent(-1).size(), 2u);
    for (const auto& path : oldImages) {
        EXPECT_FALSE(fs::exists(storage / path)) << path;
        EXPECT_FALSE(fs::exists((storage / path).parent_path())) << path;
    }
    for (const auto& path : youngImages)
        EXPECT_EQ(contentsOf(storage / path), FakeEncoder::jpegOf(path.ends_with("_1.jpg") ? 1 : 2)) << path;
    for (const char* file : { "imported.png", "absolute.jpg", "01/01/linked.jpg" })
        EXPECT_TRUE(fs::is_regular_file(outside / file)) << file;
    EXPECT_TRUE(fs::is_regular_file(storage / "beside.jpg"));
    EXPECT_TRUE(fs::is_symlink(storage / "captures/2019"));
    EXPECT_TRUE(fs::is_regular_file(storage / "captures/2018/01/01/stuck.jpg/inner"));
    // No folder is left empty, and the tree itself stays.
    for (fs::recursive_directory_iterator entry(storage / "captures"), end; entry != end; ++entry) {
        if (entry->is_directory() && !entry->is_symlink() && entry->path().filename() != ".pending") {
            EXPECT_FALSE(fs::is_empty(entry->path())) << entry->path();
        }
    }
}

// A cleanup killed between deleting its records and their files, or just
// before the records went: the next start removes the files of the records
// that are gone, and nothing that a record still names (a young record, an
// imported one by its full path), nothing outside the tree, nothing the
// tree did not name.
TEST_F(WritePathTest, TheNextStartFinishesACleanupKilledOnItsWay)
{
    for (const char* when : { "after", "before" }) {
        SCOPED_TRACE(std::string("killed ") + when + " the records were deleted");
        const bool recordsGone = std::string(when) == "after";
        TemporaryDirectory folderForCase;
        storage = folderForCase.path();
        auto store = openRealStore();
        settings->setRetentionDays(std::nullopt);
        const auto now = currentTimestamp();
        const auto [oldImages, youngImages] = captureOldAndYoung(now, days(3), 3);
        ASSERT_EQ(oldImages.size(), 6u);
        ASSERT_EQ(youngImages.size(), 2u);

        // A young record that names one of the old images too.
        Capture sharing(now, 1, oldImages[0], false);
        store->insert(sharing);
        // Imported records: an old one whose file lies outside, and a young
        // one that names a file in the tree by its full path.
        TemporaryDirectory outside;
        std::ofstream(outside / "imported.png") << "an imported screenshot";
        Capture importedOld(now - days(3), 1, (outside / "imported.png").string(), true);
        store->insert(importedOld);
        fs::create_directories(storage / "captures/2000/01/01");
        std::ofstream(storage / "captures/2000/01/01/946684800_1.jpg") << "named by an import";
        Capture importedInTree(now, 1, (storage / "captures/2000/01/01/946684800_1.jpg").string(), true);
        store->insert(importedInTree);
        // Named by nobody, but nothing the tree would name, or not in it.
        std::ofstream(storage / "captures/2000/01/01/notes.txt") << "by hand";
        std::ofstream(storage / "946684800_2.jpg") << "beside the tree";
        fs::create_directories(outside / "01/01");
        std::ofstream(outside / "01/01/915148800_1.jpg") << "reached through a link";
        fs::create_directory_symlink(outside.path(), storage / "captures/1999");

        ChildProgram cleanup({ CAPTURE_LOOP_HELPER, storage.string(), "cleanup", "1", when });
        while (cleanup.readLine()) { }
        ASSERT_TRUE(WIFSIGNALED(cleanup.wait()));
        ASSERT_EQ(store->fetchRecent(-1).size(), recordsGone ? 4u : 11u);
        for (const auto& path : oldImages)
            ASSERT_TRUE(isWholeJPEG(storage / path)) << path;

        GatedSleeper sleeper;
        auto next = makeScheduler(sleeper.sleeper());
        next->start();
        ASSERT_TRUE(sleeper.waitForSleeps(1));
        next->stop();
        ASSERT_TRUE(becomesReady(next->loopEnded()));

        for (const auto& path : oldImages) {
            const bool named = !recordsGone || path == oldImages[0];
            EXPECT_EQ(fs::exists(storage / path), named) << path;
            if (named) {
                EXPECT_TRUE(isWholeJPEG(storage / path)) << path;
            }
        }
        for (const auto& path : youngImages)
            EXPECT_TRUE(isWholeJPEG(storage / path)) << path;
        for (const char* file : { "captures/2000/01/01/946684800_1.jpg", "captures/2000/01/01/notes.txt",
                 "946684800_2.jpg", "captures/1999/01/01/915148800_1.jpg" })
            EXPECT_TRUE(fs::is_regular_file(storage / file)) << file;
        EXPECT_TRUE(fs::is_regular_file(outside / "imported.png"));
        // Finished once: no note of an unfinished cleanup is left.
        EXPECT_EQ(filesBelow(storage / "captures/.pending", storage), std::set<std::string> {});
        realStore.reset();
    }
}

TEST_F(WritePathTest, AnInsertTheStoreRefusesLeavesNoFile)
{
    auto store = openRealStore();
    {
        SQLiteConnection connection(databasePath().string(), SQLITE_OPEN_READWRITE);
        connection.execute("CREATE TRIGGER refuse_display_2 BEFORE INSERT ON captures WHEN new.displayID = 2 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    settings->setEnabledDisplayIDs({ 1, 2, 3 });

    EXPECT_THROW(makeScheduler()->tick(), DatabaseError);

    auto records = store->fetchRecent(-1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(filesBelow(storage / "captures", storage), std::set<std::string> { records[0].imagePath });
    EXPECT_EQ(encoder->qualities().size(), 2u);
}

// Two loops on one folder and one store, both stamping the same second:
// every record gets a file of its own holding its own image.
TEST_F(WritePathTest, TwoWritersInOneSecondNeverShareAFile)
{
    auto store = openRealStore();
    std::atomic<std::uint32_t> serial = 0;
    capturer->respondWith([&](const auto&) { return std::vector<DisplayFrame> { { 1, frameWithSerial(++serial) } }; });
    ocr->respond = [](const CapturedImage& image) { return std::to_string(serialOf(image)); };
    const auto second = Timestamp(sys_days(year(2026) / 3 / 5) + 9h + 30min + 15s);
    clock = [&] { return second; };
    auto makeWriter = [&] {
        return std::make_shared<CaptureScheduler>(capturer, ocr, store, std::make_shared<SerialEncoder>(), settings,
            storage, [] { return std::optional<std::string>(); }, nullptr, 3, nullptr, clock);
    };
    constexpr int ticksEach = 40;
    std::vector<std::jthread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, scheduler = makeWriter()] {
            for (int i = 0; i < ticksEach; ++i)
                scheduler->tick();
        });
    }
    writers.clear();

    auto records = store->fetchRecent(-1);
    ASSERT_EQ(records.size(), 2u * ticksEach);
    std::set<std::string> paths;
    for (const auto& record : records) {
        paths.insert(record.imagePath);
        EXPECT_EQ(contentsOf(storage / record.imagePath), jpegWithSerial(std::stoul(*record.ocrText)))
            << record.imagePath;
    }
    EXPECT_EQ(paths.size(), records.size());
    EXPECT_EQ(filesBelow(storage / "captures", storage), paths);
}

// The image folder on a file system too small for the run: writes fail
// part-way, and each record is left with its whole image or none.
TEST_F(WritePathTest, AFullImageFolderLeavesEveryRecordWithItsWholeImageOrNone)
{
    if (!fs::exists("/usr/bin/unshare"))
        GTEST_SKIP() << "needs unshare(1) to mount a small file system in a namespace of its own";
    fs::create_directories(storage / "captures");
    fs::create_directories(storage / "seen");
    // The mount lives only as long as the namespace: copy what it held out.
    const std::string script = "mount -t tmpfs -o size=48k,mode=0700 tmpfs \"$1/captures\" || exit 77; "
                               "\"$2\" \"$1\" 20; status=$?; cp -a \"$1/captures/.\" \"$1/seen/\"; exit $status";
    ChildProgram run(
        { "/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, "sh", storage.string(), CAPTURE_LOOP_HELPER });
    while (run.readLine()) { }
    int status = run.wait();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot mount a file system here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    DatabaseManager store(databasePath().string());
    auto records = store.fetchRecent(-1);
    ASSERT_EQ(records.size(), 40u);
    std::set<std::string> named;
    std::size_t whole = 0;
    for (const auto& record : records) {
        auto copy = storage / "seen" / fs::path(record.imagePath).lexically_relative("captures");
        EXPECT_TRUE(named.insert(copy.lexically_relative(storage).generic_string()).second)
            << "two records on " << record.imagePath;
        if (fs::exists(copy)) {
            EXPECT_TRUE(isWholeJPEG(copy)) << record.imagePath;
            ++whole;
        }
    }
    EXPECT_GT(whole, 0u);
    EXPECT_LT(whole, records.size()) << "the file system never filled";
    for (const auto& file : filesBelow(storage / "seen", storage)) {
        // An empty marker keeps the name of a recorded image that could not
        // be written, and only of such an image.
        const std::string marker = "seen/.pending/";
        if (file.starts_with(marker) && file.ends_with(".missing")) {
            std::string image = file.substr(marker.size(), file.size() - marker.size() - 8);
            std::replace(image.begin(), image.end(), '+', '/');
            EXPECT_TRUE(named.count("seen/" + image)) << file << " keeps the name of no record";
            EXPECT_FALSE(fs::exists(storage / "seen" / image)) << file << " keeps the name of a written image";
            EXPECT_EQ(fs::file_size(storage / file), 0u) << file;
            continue;
        }
        EXPECT_TRUE(named.count(file)) << file << " has no record";
    }
}

// What a killed run left pending, as the next start finds it.
TEST_F(WritePathTest, TheLoopFinishesTheSavesOfAKilledRunAndLeavesALiveOneAlone)
{
    auto store = openRealStore();
    const fs::path pending = storage / "captures/.pending";
    fs::create_directories(pending);
    fs::create_directories(storage / "captures/2026/03/05");
    auto leave = [&](const char* name) {
        std::ofstream(pending / name, std::ios::binary) << "\xFF\xD8 image \xFF\xD9";
    };
    // Killed after its record was stored: the image belongs to it.
    leave("2026+03+05+1772703015_1.jpg.part");
    Capture stored(currentTimestamp(), 1, "captures/2026/03/05/1772703015_1.jpg", false);
    store->insert(stored);
    // Killed before: nothing names it.
    leave("2026+03+05+1772703016_1.jpg.part");
    // Still being written by a live writer.
    PendingFile live;
    ASSERT_EQ(live.create(pending / "2026+03+05+1772703017_1.jpg.part"), PendingFile::Creation::created);
    // Not ours at all.
    std::ofstream(pending / "notes.txt") << "left by hand";

    GatedSleeper sleeper;
    auto scheduler = makeScheduler(sleeper.sleeper());
    scheduler->start();
    ASSERT_TRUE(sleeper.waitForSleeps(1));
    scheduler->stop();
    ASSERT_TRUE(becomesReady(scheduler->loopEnded()));

    EXPECT_TRUE(isWholeJPEG(storage / "captures/2026/03/05/1772703015_1.jpg"));
    EXPECT_FALSE(fs::exists(storage / "captures/2026/03/05/1772703016_1.jpg"));
    EXPECT_FALSE(fs::exists(storage / "captures/2026/03/05/1772703017_1.jpg"));
    EXPECT_EQ(filesBelow(pending, pending),
        (std::set<std::string> { "2026+03+05+1772703017_1.jpg.part", "notes.txt" }));
}

// A start that finds the database file out of reach (locked by another
// process, say) keeps its records in memory: until they are in the file,
// the files that earlier runs left are judged against records it cannot
// see, so none is finished or removed. Once the file opens, they are.
TEST_F(WritePathTest, WhatEarlierRunsLeftWaitsUntilTheirRecordsCanBeRead)
{
    const fs::path pending = storage / "captures/.pending";
    const fs::path recordedOld = storage / "captures/2000/01/01/946684800_1.jpg";
    const fs::path orphanOld = storage / "captures/2000/01/01/946684800_2.jpg";
    const fs::path note = pending / "retention-cleanup";
    {
        DatabaseManager file(databasePath().string());
        Capture saved(currentTimestamp(), 1, "captures/2026/03/05/1772703015_1.jpg", false);
        file.insert(saved);
        Capture old(currentTimestamp(), 1, "captures/2000/01/01/946684800_1.jpg", false);
        file.insert(old);
    }
    fs::create_directories(pending);
    fs::create_directories(storage / "captures/2026/03/05");
    fs::create_directories(recordedOld.parent_path());
    // A save killed after its record was stored, and a cleanup killed
    // between its records and their files.
    std::ofstream(pending / "2026+03+05+1772703015_1.jpg.part", std::ios::binary) << "\xFF\xD8 image \xFF\xD9";
    std::ofstream(recordedOld, std::ios::binary) << "\xFF\xD8 recorded \xFF\xD9";
    std::ofstream(orphanOld, std::ios::binary) << "\xFF\xD8 orphan \xFF\xD9";
    std::ofstream(note) << "86400\n";

    std::atomic<bool> locked = true;
    auto interim = std::make_shared<InterimMemoryStore>(
        [&] {
            if (locked)
                throw DatabaseError(SQLITE_BUSY, "database is locked");
            return std::make_shared<DatabaseManager>(databasePath().string());
        },
        std::nullopt);
    realStore = interim;
    GatedSleeper sleeper;
    auto scheduler = makeScheduler(sleeper.sleeper());
    scheduler->start();
    ASSERT_TRUE(sleeper.waitForSleeps(1));
    EXPECT_TRUE(fs::exists(pending / "2026+03+05+1772703015_1.jpg.part"));
    EXPECT_TRUE(fs::exists(recordedOld));
    EXPECT_TRUE(fs::exists(orphanOld));
    EXPECT_TRUE(fs::exists(note));

    locked = false;
    ASSERT_TRUE(interim->tryFileStore());
    sleeper.allowPasses(1);
    ASSERT_TRUE(sleeper.waitForSleeps(2));
    scheduler->stop();
    ASSERT_TRUE(becomesReady(scheduler->loopEnded()));

    EXPECT_TRUE(isWholeJPEG(storage / "captures/2026/03/05/1772703015_1.jpg"));
    EXPECT_FALSE(fs::exists(pending / "2026+03+05+1772703015_1.jpg.part"));
    EXPECT_TRUE(isWholeJPEG(recordedOld));
    EXPECT_FALSE(fs::exists(orphanOld));
    EXPECT_FALSE(fs::exists(note));
}

// The whole loop killed again and again at random moments: the database
// stays sound, every record's image is whole or missing, no two records
// share one, and no image lacks its record. What a killed save left pending
// is cleared at the next start.
TEST_F(WritePathTest, ALoopKilledAtRandomMomentsLeavesEveryRecordWithItsWholeImageOrNone)
{
    const unsigned seed = std::random_device {}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 40; ++round) {
        ChildProgram loop({ CAPTURE_LOOP_HELPER, storage.string(), "0" });
        // Half of the kills may land while the store is still opening.
        if (round % 2 == 0) {
            ASSERT_EQ(loop.readLine(), "running");
        }
        std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution<int>(0, 120)(random)));
        loop.kill(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(loop.wait()));
    }

    auto expectSound = [&](bool afterRestart) {
        EXPECT_EQ(integrityOf(databasePath()), "ok");
        DatabaseManager store(databasePath().string());
        auto records = store.fetchRecent(-1);
        EXPECT_GE(records.size(), 20u) << "the loop hardly ran";
        std::set<std::string> paths;
        for (const auto& record : records) {
            EXPECT_TRUE(paths.insert(record.imagePath).second) << "two records on " << record.imagePath;
            if (fs::exists(storage / record.imagePath)) {
                EXPECT_TRUE(isWholeJPEG(storage / record.imagePath)) << record.imagePath;
            }
        }
        for (const auto& file : filesBelow(storage / "captures", storage)) {
            if (afterRestart || file.ends_with(".jpg")) {
                EXPECT_TRUE(paths.count(file)) << file << " has no record";
            }
        }
    };
    expectSound(false);

    ChildProgram restart({ CAPTURE_LOOP_HELPER, storage.string(), "1" });
    while (restart.readLine()) { }
    int status = restart.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectSound(true);

    // The still display's images were stored as names of one another.
    std::size_t shared = 0;
    for (const auto& file : filesBelow(storage / "captures", storage))
        shared += file.ends_with(".jpg") && fs::hard_link_count(storage / file) > 1;
    EXPECT_GT(shared, 0u);
}
