// The store that keeps its records in memory while its file cannot be
// opened, and moves them into the file once it can: here over an opener
// that fails as a locked or full file store does until the problem passes.
#include "Database/DatabaseError.h"
#include "Database/InterimMemoryStore.h"
#include "Database/PassingOpenFailure.h"
#include "Models/StoredTime.h"
#include "StoreTestSupport.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>

using namespace kastorel;
using namespace kastorel::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Opens the file store at `database`, or throws what `failure` throws while
// it is set; counts its calls.
class FailingOpener {
public:
    explicit FailingOpener(fs::path database) : m_database(std::move(database)) { }

    // The default failure throws SQLITE_BUSY, as a locked file does, so a store made from a fresh
    // opener stays in memory until a test sets failure to nullptr or to another thrower.
    std::function<void()> failure = [] { throw DatabaseError(SQLITE_BUSY, "database is locked"); };
    // Atomic because the store may call the opener from its own retrying, not only from the test's
    // thread; each test checks this count to see how often the file was tried.
    std::atomic<int> calls = 0;

    InterimMemoryStore::FileStoreOpener opener()
    {
        // The lambda holds this, so the FailingOpener must outlive every store given the opener;
        // the fixture member does, since each store is local to a test body.
        return [this] {
            // Counted before the failure runs, so failed tries count too, and a failure can read
            // the count to decide whether to throw, as the retry test does.
            ++calls;
            if (failure)
                failure();
            // Reached only when failure is empty or returns without throwing.
            return std::make_shared<DatabaseManager>(m_database.string());
        };
    }

private:
    const fs::path m_database;
};

// Every optional column gets a value built from name, so rows differ in all columns and a column
// lost or swapped on the move into the file shows up in the row strings.
Capture fullCapture(std::string_view time, std::uint32_t display, std::string name, bool archived)
{
    Capture capture(storedTime(time), display, "captures/" + name + ".jpg", archived);
    capture.appName = name + " app";
    capture.appBundle = name + ".exe";
    capture.ocrText = name + " words on the screen";
    capture.aiSummary = name + " summary";
    return capture;
}

// Every column of every row of the file, in the order of the ids.
std::vector<std::string> rowsOf(const fs::path& database)
{
    auto connection = openPlainConnection(database);
    // Joins the columns with '|' and writes NULL as '-', the same form rowOf builds, so a whole
    // row compares as one string; ORDER BY id makes the list follow the order rows entered the
    // file.
    auto statement = connection->prepare(
        "SELECT capturedAt || '|' || displayID || '|' || imagePath || '|' || ifnull(appName, '-') || '|' || "
        "ifnull(appBundle, '-') || '|' || ifnull(ocrText, '-') || '|' || ifnull(aiSummary, '-') || '|' || isArchived "
        "FROM captures ORDER BY id");
    std::vector<std::string> rows;
    while (statement.step())
        rows.push_back(statement.columnText(0));
    return rows;
}

// An empty optional gives '-', isArchived gives "1" or "0", and capturedAt goes through
// StoredTime::format, which must match the text the column holds for rows to compare equal.
std::string rowOf(const Capture& capture)
{
    return StoredTime::format(capture.capturedAt) + "|" + std::to_string(capture.displayID) + "|" + capture.imagePath
        + "|" + capture.appName.value_or("-") + "|" + capture.appBundle.value_or("-") + "|"
        + capture.ocrText.value_or("-") + "|" + capture.aiSummary.value_or("-") + "|" + (capture.isArchived ? "1" : "0");
}

// Members are set up in declaration order: database needs folder, and files needs database.
class InterimMemoryStoreTest : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    const fs::path database = folder / "captures.sqlite";
    FailingOpener files{database};
};

} // namespace

TEST_F(InterimMemoryStoreTest, RecordsKeptInMemoryMoveIntoTheFileInTheirOrderOnceItOpens)
{
    // The file holds an earlier run's records.
    std::vector<Capture> earlier = {fullCapture("2026-03-04T08:00:00.000Z", 1, "earlier-1", false),
        fullCapture("2026-03-04T08:00:10.000Z", 2, "earlier-2", true)};
    {
        // Its own scope closes this connection before the interim store opens the same file.
        DatabaseManager file(database.string());
        file.insertAll(earlier);
    }

    // With no retry delays the file is tried only when tryFileStore is called: the three calls
    // counted at the end are the three tries below, so neither the constructor nor an insert opens
    // it.
    InterimMemoryStore store(files.opener(), std::nullopt);
    EXPECT_FALSE(store.tryFileStore());
    EXPECT_FALSE(store.isOnFile());
    // Stored in this order; the clock may well have gone back in between.
    std::vector<Capture> session = {fullCapture("2001-01-01T00:00:00.000Z", 1, "pruned", false),
        fullCapture("2026-03-05T09:30:25.000Z", 1, "first", false),
        fullCapture("2026-03-05T09:30:15.000Z", 2, "second", true),
        fullCapture("2026-03-05T09:30:35.000Z", 1, "third", false)};
    // Two columns left NULL, so the move must carry NULLs over; rowOf and rowsOf both show them as
    // '-'.
    session[2].appName.reset();
    session[2].aiSummary.reset();
    for (Capture& capture : session)
        store.insert(capture);
    // Seconds from the start of 2010 until now: as a cutoff it reaches back to 2010, so only the
    // 2001 record is older, and its image is named while the records are still in memory.
    const double sinceTheYear2010
        = std::chrono::duration<double>(currentTimestamp() - storedTime("2010-01-01T00:00:00.000Z")).count();
    EXPECT_EQ(store.deleteOlderThan(sinceTheYear2010), std::vector<std::string>{"captures/pruned.jpg"});
    session.erase(session.begin());
    // Meanwhile the records are read where they are.
    EXPECT_EQ(store.fetchRecent(10).size(), 3u);
    EXPECT_EQ(store.search("second words").size(), 1u);
    EXPECT_FALSE(store.tryFileStore());

    files.failure = nullptr;
    EXPECT_TRUE(store.tryFileStore());
    EXPECT_TRUE(store.isOnFile());

    std::vector<std::string> expected;
    // The file's earlier rows first, then the session records in insertion order, not time order:
    // "first" at 09:30:25 precedes "second" at 09:30:15.
    for (const auto& records : {earlier, session}) {
        for (const Capture& capture : records)
            expected.push_back(rowOf(capture));
    }
    EXPECT_EQ(rowsOf(database), expected);

    // Read back from the file, with the file's own new ids.
    auto recent = store.fetchRecent(10);
    ASSERT_EQ(recent.size(), 5u);
    // "third", at 09:30:35 on the 5th, is the latest record, and its id comes after the file's
    // earlier ids, so the moved records took ids from the file.
    EXPECT_EQ(recent[0].imagePath, "captures/third.jpg");
    EXPECT_GT(recent[0].id, earlier[1].id);
    EXPECT_EQ(store.search("second words").size(), 1u);
    EXPECT_EQ(store.fetchImagePaths().size(), 5u);

    // Later records go to the file, and the file is not opened again.
    Capture later = fullCapture("2026-03-05T09:30:45.000Z", 1, "later", false);
    store.insert(later);
    EXPECT_EQ(rowsOf(database).back(), rowOf(later));
    // Already on the file, so this returns true without calling the opener: the count stays at
    // three.
    EXPECT_TRUE(store.tryFileStore());
    EXPECT_EQ(files.calls, 3);
}

TEST_F(InterimMemoryStoreTest, WithNothingKeptTheFileSimplyTakesOver)
{
    InterimMemoryStore store(files.opener(), std::nullopt);
    files.failure = nullptr;
    // The first try succeeds and nothing is moved: the file has its table but no rows.
    EXPECT_TRUE(store.tryFileStore());
    EXPECT_TRUE(rowsOf(database).empty());
    Capture capture = fullCapture("2026-03-05T09:30:45.000Z", 1, "only", false);
    store.insert(capture);
    EXPECT_EQ(rowsOf(database), std::vector<std::string>{rowOf(capture)});
}

TEST_F(InterimMemoryStoreTest, TheFileIsTriedAgainOnItsOwnUntilItOpens)
{
    // calls is raised before failure runs, so the first and second tries see 1 and 2 and throw
    // disk full, and the third opens the file.
    files.failure = [this] {
        if (files.calls < 3)
            throw DatabaseError(SQLITE_FULL, "database or disk is full");
    };
    // Given retry delays, the store tries the file by itself: this test never calls tryFileStore.
    InterimMemoryStore store(files.opener(), InterimMemoryStore::RetryDelays{1s, 1s});
    Capture capture = fullCapture("2026-03-05T09:30:45.000Z", 1, "kept", false);
    store.insert(capture);

    // Waits up to a minute, polling every 20 ms, for the store's own retries to reach the file.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!store.isOnFile() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(store.isOnFile());
    // Exactly three tries: retrying stops once the file is open, and the kept record has moved
    // into it.
    EXPECT_EQ(files.calls, 3);
    EXPECT_EQ(rowsOf(database), std::vector<std::string>{rowOf(capture)});
}

// name labels the test and its printout, raise throws the error, and passing says whether the
// store should keep trying after it.
struct OpenFailure {
    const char* name;
    std::function<void()> raise;
    bool passing;
};

void PrintTo(const OpenFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class OpenFailureTest : public InterimMemoryStoreTest, public ::testing::WithParamInterface<OpenFailure> { };

// A file that will not open for what it is, and not for a moment, is
// opened no more: it is not touched again, and the records stay in memory.
TEST_P(OpenFailureTest, OnlyAPassingFailureIsTriedAgain)
{
    files.failure = GetParam().raise;
    InterimMemoryStore store(files.opener(), std::nullopt);
    Capture capture = fullCapture("2026-03-05T09:30:45.000Z", 1, "kept", false);
    store.insert(capture);
    // A passing failure calls the opener on each of the three tries; a lasting one is met once and
    // the opener is not called again.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_FALSE(store.tryFileStore());
    EXPECT_EQ(files.calls, GetParam().passing ? 3 : 1);
    EXPECT_EQ(store.gaveUpOnFile(), !GetParam().passing);
    EXPECT_EQ(store.fetchRecent(10).size(), 1u);
    // Checks the classifier on the raised error directly, apart from the store; every raise
    // throws, so the catch always runs.
    try {
        GetParam().raise();
    } catch (const std::exception& error) {
        EXPECT_EQ(isPassingOpenFailure(error), GetParam().passing);
    }
}

// Passing: locked, full, cannot open, write error and an unreadable WAL size; lasting: a later
// version, not a database, damaged, and a schema clash.
INSTANTIATE_TEST_SUITE_P(Failures, OpenFailureTest,
    ::testing::Values(OpenFailure{"Locked", [] { throw DatabaseError(SQLITE_BUSY, "database is locked"); }, true},
        OpenFailure{"DiskFull", [] { throw DatabaseError(SQLITE_FULL, "database or disk is full"); }, true},
        OpenFailure{"FolderNotWritable",
            [] { throw DatabaseError(SQLITE_CANTOPEN, "unable to open database file"); }, true},
        OpenFailure{"WriteFailed", [] { throw DatabaseError(SQLITE_IOERR_WRITE, "disk I/O error"); }, true},
        OpenFailure{"WalSizeUnreadable",
            [] {
                // A std::filesystem error rather than a DatabaseError, so the classifier must sort
                // both kinds.
                throw fs::filesystem_error(
                    "cannot read the WAL file's size", std::make_error_code(std::errc::permission_denied));
            },
            true},
        OpenFailure{"LaterVersion", [] { throw LaterVersionStoreError("written by a later version"); }, false},
        OpenFailure{"NoDatabase", [] { throw DatabaseError(SQLITE_NOTADB, "file is not a database"); }, false},
        OpenFailure{"Damaged", [] { throw DatabaseError(SQLITE_CORRUPT, "database disk image is malformed"); }, false},
        OpenFailure{"SchemaInTheWay", [] { throw DatabaseError(SQLITE_ERROR, "table captures already exists"); },
            false}),
    [](const auto& info) { return std::string(info.param.name); });
