// Another file put in place of the store's file while the store has it open,
// as a user restoring a backup does: copied beside it, then renamed over it.
// The store must go on in the restored file, leave it whole, and never let
// the old file's write-ahead log into it.
#include "Database/DatabaseError.h"
#include "StoreTestSupport.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace kastorel;
using namespace kastorel::testing;
namespace fs = std::filesystem;

namespace {

// Enough rows that the old file's "-wal" file holds many pages of its own.
constexpr int rowsPerBatch = 400;

struct Restore {
    const char* name;
    // The backup comes with a "-wal" file of its own, holding a record that
    // its database file does not.
    bool backupHasWal;
    // The live file is first moved aside rather than replaced outright.
    bool liveFileKept;
};

void PrintTo(const Restore& restore, std::ostream* out)
{
    *out << restore.name;
}

void insertBatch(DatabaseManager& store, const std::string& batch)
{
    for (int i = 0; i < rowsPerBatch; ++i) {
        Capture capture = makeCapture(timeAgo(std::chrono::hours(1)),
            batch + " words of row " + std::to_string(i) + std::string(300, 'w'),
            "captures/" + batch + "-" + std::to_string(i) + ".jpg");
        store.insert(capture);
    }
}

// The batches the file holds, from the names of its rows' images, in the
// order of their ids: "a b" for the rows of batch a followed by batch b.
std::string batchesIn(SQLiteConnection& connection)
{
    return queryText(connection,
        "SELECT group_concat(batch, ' ') FROM (SELECT substr(imagePath, 10, instr(substr(imagePath, 10), '-') - 1) "
        "AS batch, min(id) AS first FROM captures GROUP BY batch ORDER BY first)");
}

std::string batchesIn(DatabaseManager& store)
{
    std::string batches;
    auto records = store.fetchRecent(-1);
    std::ranges::sort(records, {}, [](const Capture& capture) { return capture.id; });
    for (const Capture& record : records) {
        std::string batch = record.imagePath.substr(9, record.imagePath.find('-') - 9);
        if (batches.empty() || batches.substr(batches.rfind(' ') + 1) != batch)
            batches += (batches.empty() ? "" : " ") + batch;
    }
    return batches;
}

// Renames `from` over `to`; false where an open file cannot be replaced.
bool renameOver(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}

class ReplacedFileTest : public ::testing::TestWithParam<Restore> {
protected:
    TemporaryDirectory folder;
    const fs::path database = folder / "captures.sqlite";
    const fs::path backup = folder / "backup.sqlite";
};

} // namespace

TEST_P(ReplacedFileTest, TheStoreGoesOnInTheRestoredFileAndLeavesItWhole)
{
    auto store = std::make_unique<DatabaseManager>(database.string());
    insertBatch(*store, "before");
    ASSERT_EQ(store->fetchRecent(1).size(), 1u); // a read connection is open on the live file

    // The backup: a whole copy of the store as it is now.
    {
        auto live = openPlainConnection(database);
        live->execute("VACUUM INTO '" + backup.string() + "'");
    }
    if (GetParam().backupHasWal) {
        auto copy = openPlainConnection(backup);
        copy->execute("PRAGMA journal_mode = WAL");
        copy->leaveSideFilesOnClose();
        copy->execute("INSERT INTO captures (capturedAt, displayID, imagePath) "
                      "VALUES ('2026-03-05 09:30:25.000', 1, 'captures/walonly-0.jpg')");
    }
    ASSERT_EQ(fs::exists(backup.string() + "-wal"), GetParam().backupHasWal);

    // Rows the live file gets after the backup: the restore takes them back.
    insertBatch(*store, "dropped");

    // Restored as a user does it: copies put beside the store, renamed over it.
    const fs::path kept = folder / "kept.sqlite";
    if (GetParam().liveFileKept && !renameOver(database, kept))
        GTEST_SKIP() << "this platform does not let a file that is open be moved";
    fs::copy_file(backup, folder / "restoring.sqlite");
    if (!renameOver(folder / "restoring.sqlite", database))
        GTEST_SKIP() << "this platform does not let a file that is open be replaced";
    if (GetParam().backupHasWal) {
        fs::copy_file(backup.string() + "-wal", folder / "restoring.sqlite-wal");
        ASSERT_TRUE(renameOver(folder / "restoring.sqlite-wal", database.string() + "-wal"));
    }
    const std::string restored = GetParam().backupHasWal ? "before walonly" : "before";

    // What the store reads is the restored file, before and after it writes.
    EXPECT_EQ(batchesIn(*store), restored);
    insertBatch(*store, "after");
    EXPECT_EQ(batchesIn(*store), restored + " after");

    // Another program opening the path finds the restored file whole, with
    // the records written since.
    {
        auto look = openPlainConnection(database);
        EXPECT_EQ(queryText(*look, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(batchesIn(*look), restored + " after");
    }
    // So does the next run.
    store.reset();
    {
        auto look = openPlainConnection(database);
        EXPECT_EQ(queryText(*look, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(batchesIn(*look), restored + " after");
    }
    DatabaseManager nextRun(database.string());
    EXPECT_EQ(batchesIn(nextRun), restored + " after");
    EXPECT_EQ(nextRun.search("after words").size(), static_cast<std::size_t>(rowsPerBatch));

    // A live file moved aside keeps everything it had.
    if (GetParam().liveFileKept) {
        auto look = openPlainConnection(kept);
        EXPECT_EQ(queryText(*look, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(batchesIn(*look), "before dropped");
    }
}

INSTANTIATE_TEST_SUITE_P(Restores, ReplacedFileTest,
    ::testing::Values(Restore{"FileOverTheLiveOne", false, false}, Restore{"FileAndItsWal", true, false},
        Restore{"AfterTheLiveFileWasMovedAside", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file put in place of the store's that a later version wrote is refused
// like one found at start: writes fail, and the file is not written to.
TEST(ReplacedFile, ARestoredFileOfALaterVersionIsRefusedAndLeftAsItIs)
{
    TemporaryDirectory folder;
    const fs::path database = folder / "captures.sqlite";
    const fs::path later = folder / "later.sqlite";
    {
        DatabaseManager made(later.string());
    }
    {
        auto connection = openPlainConnection(later);
        connection->execute("INSERT INTO applied_migrations VALUES ('v99')");
    }
    DatabaseManager store(database.string());
    Capture first = makeCapture("2026-03-05T09:30:15.000Z");
    store.insert(first);

    if (!renameOver(later, database))
        GTEST_SKIP() << "this platform does not let a file that is open be replaced";
    // Two days back, as the file system keeps it (to the second, on some),
    // so that any write would show.
    fs::last_write_time(database, fs::file_time_type::clock::now() - std::chrono::hours(48));
    const auto time = fs::last_write_time(database);
    const auto size = fs::file_size(database);

    for (int attempt = 0; attempt < 2; ++attempt) {
        Capture refused = makeCapture("2026-03-05T09:30:25.000Z");
        EXPECT_THROW(store.insert(refused), LaterVersionStoreError);
    }
    EXPECT_EQ(fs::last_write_time(database), time);
    EXPECT_EQ(fs::file_size(database), size);
}
