// The store shared between threads and between processes: readers beside
// a writer, the bounded set of read connections, a second process holding
// the lock while the store writes or opens, two processes opening a new
// file at once, and a writer killed in the middle of its inserts.
#include "Database/CaptureSchema.h"
#include "Database/DatabaseError.h"
#include "Database/SQLiteReaderPool.h"
#include "Models/StoredTime.h"
#include "support/ChildProgram.h"
#include "support/DatabaseLockHolder.h"
#include "StoreTestSupport.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <csignal>
#include <future>
#include <thread>

#include <sys/wait.h>

namespace kastorel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The factory counts every connection it opens, so the test can tell a reused connection from a
// new one.
TEST(ReaderPoolTest, OpensAtMostItsCapacityAndLendsAReleasedConnectionToTheWaitingRead)
{
    std::atomic<int> opened = 0;
    SQLiteReaderPool pool(5, [&] {
        ++opened;
        return std::make_unique<SQLiteConnection>(":memory:", SQLITE_OPEN_READWRITE);
    });
    std::vector<SQLiteReaderPool::Lease> leases;
    // The first five leases each open a new connection without waiting.
    for (int i = 0; i < 5; ++i)
        leases.push_back(pool.acquire());
    EXPECT_EQ(opened, 5);

    std::promise<SQLiteConnection*> sixth;
    // All five connections are lent out, so this sixth acquire blocks until a lease comes back.
    std::thread waiting([&] {
        auto lease = pool.acquire();
        sixth.set_value(&lease.connection());
    });
    // The address is taken before pop_back destroys the lease. Destroying the lease returns its
    // connection to the pool.
    SQLiteConnection* released = &leases.back().connection();
    leases.pop_back();
    // get() blocks until the waiting thread holds a lease. The connection it was handed must be
    // the one just released.
    EXPECT_EQ(sixth.get_future().get(), released);
    waiting.join();
    // The count is still 5, so the sixth read opened nothing new.
    EXPECT_EQ(opened, 5);
    EXPECT_EQ(pool.openCount(), 5u);
}

TEST(ReaderPoolTest, AConnectionThatFailsToOpenFreesItsSlot)
{
    int attempts = 0;
    // The first open attempt throws; every later attempt opens an in-memory connection.
    SQLiteReaderPool pool(1, [&]() -> std::unique_ptr<SQLiteConnection> {
        if (++attempts == 1)
            throw DatabaseError(SQLITE_CANTOPEN, "cannot open");
        return std::make_unique<SQLiteConnection>(":memory:", SQLITE_OPEN_READWRITE);
    });
    EXPECT_THROW(pool.acquire(), DatabaseError);
    // The failed open leaves the count at 0. If its slot were still counted, a pool of capacity 1
    // would be full, and the next acquire would wait forever.
    EXPECT_EQ(pool.openCount(), 0u);
    auto lease = pool.acquire();
    EXPECT_EQ(pool.openCount(), 1u);
}

using ConcurrentStoreTest = StoreTest;

TEST_P(ConcurrentStoreTest, ReadersSeeWholeCommitsWhileAWriterInserts)
{
    constexpr int rows = 150;
    // Tells the readers to stop once every row has been inserted.
    std::atomic<bool> writing = true;
    std::thread writer([&] {
        for (int i = 0; i < rows; ++i) {
            // Every row has text starting "common text", so both fetchRecent and search("common")
            // match all of them.
            Capture capture = makeCapture("2024-03-05 10:00:00", "common text " + std::to_string(i));
            m_store->insert(capture);
        }
        writing = false;
    });
    std::vector<std::future<void>> readers;
    for (int r = 0; r < 6; ++r) {
        // Readers with an odd r list rows with fetchRecent(-1); the final check shows that -1
        // returns all 150 rows. Readers with an even r use search.
        readers.push_back(std::async(std::launch::async, [&, r] {
            std::size_t seen = 0;
            // The do-while makes each reader read at least once, even if the writer has already
            // finished.
            do {
                auto captures = r % 2 ? m_store->fetchRecent(-1) : m_store->search("common");
                // The count never drops between reads, and every row seen carries its full text,
                // so readers only see whole committed inserts.
                EXPECT_GE(captures.size(), seen);
                seen = captures.size();
                for (const auto& capture : captures)
                    EXPECT_TRUE(capture.ocrText && capture.ocrText->starts_with("common text"));
            } while (writing);
        }));
    }
    writer.join();
    // get() rethrows any exception a reader raised.
    for (auto& reader : readers)
        reader.get();
    EXPECT_EQ(m_store->fetchRecent(-1).size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(m_store->search("common").size(), static_cast<std::size_t>(rows));
    if (onFile()) {
        // On a file, the store may hold at most one writer connection and five reader connections.
        EXPECT_LE(descriptorsOpenOn(databasePath()), 1 + 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ConcurrentStoreTest, ::testing::Values(StoreKind::File, StoreKind::Memory),
    [](const auto& info) { return PrintToString(info.param); });

class FileStoreTest : public ::testing::Test {
protected:
    fs::path databasePath() const { return m_folder / "captures.sqlite"; }
    TemporaryDirectory m_folder;
};

// Holds every statement on a read-only connection until opened, and notes
// each connection it held. SQLite hands every connection that the process
// opens to an auto extension, which installs the gate as a progress handler.
struct ReadGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::set<sqlite3*> connections;

    // SQLite callbacks receive no test state, so a single gate for the whole process is reached
    // through this function-local static.
    static ReadGate& shared()
    {
        static ReadGate gate;
        return gate;
    }

    // Installed as a progress handler called every virtual machine step. The first step of a
    // statement records its connection, wakes the test, and blocks until the gate opens. Returning
    // 0 lets the statement carry on.
    static int hold(void* context)
    {
        auto* connection = static_cast<sqlite3*>(context);
        auto& gate = shared();
        std::unique_lock lock(gate.mutex);
        gate.connections.insert(connection);
        gate.changed.notify_all();
        gate.changed.wait(lock, [&] { return gate.open; });
        return 0;
    }

    // Has the signature of an extension entry point. Only connections that report read-only on
    // "main" get the handler, so writes are never held.
    static int install(sqlite3* connection, char**, const sqlite3_api_routines*)
    {
        if (sqlite3_db_readonly(connection, "main") == 1)
            sqlite3_progress_handler(connection, 1, hold, connection);
        return SQLITE_OK;
    }
};

TEST_F(FileStoreTest, ReadsBeyondFiveWaitForAFreeConnection)
{
    DatabaseManager store(databasePath().string());
    Capture capture = makeCapture("2024-03-05 10:00:00", "words");
    store.insert(capture);

    // sqlite3_auto_extension takes a void(*)(void), so the entry point is cast to that type.
    auto entry = reinterpret_cast<void (*)()>(&ReadGate::install);
    // The row is inserted before this point, so only connections opened from here on have the
    // handler installed.
    sqlite3_auto_extension(entry);
    auto& gate = ReadGate::shared();

    constexpr int reads = 8;
    std::vector<std::future<std::size_t>> results;
    // Eight reads start together, against a limit of five read connections.
    for (int i = 0; i < reads; ++i)
        results.push_back(std::async(std::launch::async, [&] { return store.fetchRecent(10).size(); }));
    {
        std::unique_lock lock(gate.mutex);
        // Five distinct connections are held inside their statements. Since the pool opens no
        // more, the other three reads can only be waiting for a lease.
        gate.changed.wait(lock, [&] { return gate.connections.size() >= 5; });
        // The gate is opened under the mutex, so a hold that is about to wait still sees it open.
        gate.open = true;
    }
    gate.changed.notify_all();
    for (auto& result : results)
        EXPECT_EQ(result.get(), 1u);
    // The extension is cancelled so that connections opened later in the process are not gated.
    sqlite3_cancel_auto_extension(entry);

    std::lock_guard lock(gate.mutex);
    // Exactly five distinct connections were held, so reads six to eight ran on reused
    // connections.
    EXPECT_EQ(gate.connections.size(), 5u);
}

TEST_F(FileStoreTest, ABriefLockByAnotherProcessDelaysWritesWithoutLosingThem)
{
    DatabaseManager store(databasePath().string());
    // A helper process takes a lock on the file and drops it three seconds later. The writes below
    // must wait for it rather than fail.
    DatabaseLockHolder holder(STORE_TEST_HELPER, databasePath());
    ASSERT_TRUE(holder.isLocked());
    holder.releaseAfter(3s);

    Capture waited = makeCapture(timeAgo(1h), "waited for the lock");
    store.insert(waited);
    EXPECT_TRUE(waited.id);
    Capture next = makeCapture(timeAgo(1min), "after the lock");
    store.insert(next);
    // 1800 seconds is 30 minutes. The hour-old row is deleted and the minute-old row kept, which
    // is what the check below expects.
    store.deleteOlderThan(1800);
    EXPECT_EQ(idsOf(store.fetchRecent(-1)), std::vector<std::int64_t>{*next.id});
}

TEST_F(FileStoreTest, ALockThatOutlastsTheWaitFailsTheWriteAndWritesNothing)
{
    DatabaseManager store(databasePath().string());
    Capture kept = makeCapture("2024-03-05 10:00:00", "kept");
    store.insert(kept);

    DatabaseLockHolder holder(STORE_TEST_HELPER, databasePath());
    ASSERT_TRUE(holder.isLocked());

    // Each write must throw a DatabaseError whose primary code is SQLITE_BUSY. Any success is
    // reported as a test failure.
    auto expectBusy = [](const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "the write went through";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.primaryCode(), SQLITE_BUSY) << error.what();
        }
    };
    Capture blocked = makeCapture("2024-03-05 11:00:00", "blocked");
    expectBusy([&] { store.insert(blocked); });
    // The failed insert assigns no id.
    EXPECT_FALSE(blocked.id);
    // Deleting everything older than now would remove "kept"; the lock stops it, and the check
    // below shows the row is still there.
    expectBusy([&] { store.deleteOlderThan(0); });
    EXPECT_EQ(idsOf(store.fetchRecent(-1)), std::vector<std::int64_t>{*kept.id});
    // The full-text search also finds nothing, so the failed insert left no index entry.
    EXPECT_TRUE(store.search("blocked").empty());

    holder.release();
    // Once the lock is gone, the same capture inserts normally.
    store.insert(blocked);
    EXPECT_EQ(store.fetchRecent(-1).size(), 2u);
}

// What another process may hold while the store opens, and on what file.
struct LockAtOpen {
    const char* name;
    // Leaves the file as the lock finds it (or leaves no file).
    std::function<void(const fs::path&)> prepare;
    // Which kind of lock the helper process takes on the prepared file.
    DatabaseLockHolder::Kind kind;
};

// Gives gtest a readable name when it prints a case.
void PrintTo(const LockAtOpen& lock, std::ostream* out)
{
    *out << lock.name;
}

const std::vector<LockAtOpen>& locksAtOpen()
{
    static const std::vector<LockAtOpen> cases = {
        // The last connection to close removes the "-wal" file, so the next
        // open writes to make one: it needs the write lock.
        {"AStoreClosedCleanly", [](const fs::path& file) { DatabaseManager closed(file.string()); },
            DatabaseLockHolder::Kind::Write},
        // Not yet in WAL mode: switching needs the file to itself.
        {"ADatabaseWithoutWAL",
            [](const fs::path& file) { openPlainConnection(file)->execute("CREATE TABLE notes (text)"); },
            DatabaseLockHolder::Kind::Write},
        // Even reading the schema waits.
        {"ANewFileHeldExclusively", [](const fs::path&) {}, DatabaseLockHolder::Kind::Exclusive},
    };
    return cases;
}

class OpenUnderLockTest : public ::testing::TestWithParam<LockAtOpen> {
protected:
    fs::path databasePath() const { return m_folder / "captures.sqlite"; }
    TemporaryDirectory m_folder;
};

TEST_P(OpenUnderLockTest, OpeningWaitsOutABriefLock)
{
    GetParam().prepare(databasePath());
    DatabaseLockHolder holder(STORE_TEST_HELPER, databasePath(), GetParam().kind);
    ASSERT_TRUE(holder.isLocked());
    holder.releaseAfter(3s);

    DatabaseManager store(databasePath().string());
    Capture capture = makeCapture("2024-03-05 10:00:00", "opened after the lock");
    store.insert(capture);
    EXPECT_EQ(store.search("after the lock").size(), 1u);
    auto connection = openPlainConnection(databasePath());
    // The opened store must have switched the file to WAL and applied every migration once.
    EXPECT_EQ(queryText(*connection, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(queryInteger(*connection, "SELECT count(*) FROM applied_migrations"),
        static_cast<std::int64_t>(CaptureSchema::migrations().size()));
}

TEST_P(OpenUnderLockTest, OpeningFailsWhenTheLockOutlastsTheWait)
{
    GetParam().prepare(databasePath());
    DatabaseLockHolder holder(STORE_TEST_HELPER, databasePath(), GetParam().kind);
    ASSERT_TRUE(holder.isLocked());
    try {
        DatabaseManager store(databasePath().string());
        ADD_FAILURE() << "opened under the lock";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_BUSY) << error.what();
    }
    // A failed open must close every descriptor it opened on the file.
    EXPECT_EQ(descriptorsOpenOn(databasePath()), 0);
}

INSTANTIATE_TEST_SUITE_P(Locks, OpenUnderLockTest, ::testing::ValuesIn(locksAtOpen()),
    [](const auto& info) { return std::string(info.param.name); });

// Every migration identifier is expected exactly once. The comparison is with the list sorted by
// identifier, so migrations() must already be in identifier order.
TEST_F(FileStoreTest, TwoProcessesOpeningOneFileTogetherBothGetTheWholeSchemaMigratedOnce)
{
    std::vector<std::string> expected;
    for (const auto& migration : CaptureSchema::migrations())
        expected.emplace_back(migration.identifier);

    // A new file; and a WAL file that another connection keeps open, so
    // that both processes go straight to the migrations.
    for (bool walKeptOpen : {false, true}) {
        // Ten rounds on a new file and thirty with the WAL file kept open, each in its own folder
        // so that each round starts from a fresh file.
        for (int round = 0; round < (walKeptOpen ? 30 : 10); ++round) {
            const std::string name = (walKeptOpen ? "wal" : "new") + std::to_string(round);
            const fs::path file = m_folder / name / "captures.sqlite";
            fs::create_directories(file.parent_path());
            // The keeper lives until the end of the round, keeping the "-wal" file in place while
            // both children open.
            std::unique_ptr<SQLiteConnection> keeper;
            if (walKeptOpen) {
                keeper = openPlainConnection(file);
                keeper->execute("PRAGMA journal_mode = WAL; CREATE TABLE notes (text)");
            }
            ChildProgram first({STORE_TEST_HELPER, "open-when-told", file.string()});
            ChildProgram second({STORE_TEST_HELPER, "open-when-told", file.string()});
            ASSERT_EQ(first.readLine(), "ready");
            ASSERT_EQ(second.readLine(), "ready");
            // Each child prints "ready" and then waits. Closing both inputs releases them at the
            // same moment, so their opens race.
            first.closeInput();
            second.closeInput();
            EXPECT_EQ(first.readLine(), "opened") << name;
            EXPECT_EQ(second.readLine(), "opened") << name;
            first.wait();
            second.wait();

            auto connection = openPlainConnection(file);
            std::vector<std::string> applied;
            auto statement = connection->prepare("SELECT identifier FROM applied_migrations ORDER BY identifier");
            while (statement.step())
                applied.push_back(statement.columnText(0));
            EXPECT_EQ(applied, expected) << name;
            // The captures table must have nine columns, one for each value a row holds.
            EXPECT_EQ(queryInteger(*connection, "SELECT count(*) FROM pragma_table_info('captures')"), 9) << name;
        }
    }
}

TEST_F(FileStoreTest, AWriterKilledMidInsertLeavesEveryCommittedRow)
{
    { DatabaseManager created(databasePath().string()); }
    std::vector<std::int64_t> committed;
    {
        ChildProgram writer({STORE_TEST_HELPER, "insert-loop", databasePath().string()});
        // The child prints the id of each insert once it is committed. Reading 150 ids means 150
        // committed rows.
        while (committed.size() < 150) {
            auto line = writer.readLine();
            ASSERT_TRUE(line) << "the writer stopped";
            committed.push_back(std::stoll(*line));
        }
        // SIGKILL cannot be caught, so the child stops mid-work with no cleanup.
        writer.kill(SIGKILL);
        int status = writer.wait();
        // WIFSIGNALED confirms the child ended by the signal and did not exit on its own.
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    DatabaseManager store(databasePath().string());
    auto connection = openPlainConnection(databasePath());
    EXPECT_EQ(queryText(*connection, "PRAGMA integrity_check"), "ok");
    // The full-text table's 'integrity-check' command makes SQLite report an error if the index
    // disagrees with the stored rows.
    connection->execute("INSERT INTO captures_fts(captures_fts) VALUES ('integrity-check')");
    std::set<std::int64_t> stored;
    for (const auto& capture : store.fetchRecent(-1))
        stored.insert(*capture.id);
    for (auto id : committed)
        EXPECT_TRUE(stored.count(id)) << "row " << id << " was committed but is gone";
    // The search count must equal the number of stored rows, so every surviving row is found in
    // the index.
    EXPECT_EQ(store.search("inserts").size(), stored.size());
}

} // namespace
} // namespace kastorel::testing
