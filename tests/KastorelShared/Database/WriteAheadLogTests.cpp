// The "-wal" file after a cleanup: a delete of many rows writes every page
// it changes there, and the file must not stay that long.
#include "Database/SQLiteTransaction.h"
#include "StoreTestSupport.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

using namespace kastorel;
using namespace kastorel::testing;
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t megabyte = 1024 * 1024;
// Their delete writes about 18 MB of pages to the log.
constexpr int rowCount = 3000;

// Screen text of random words, about 2 KB a row, stored two hours ago, in
// one transaction of a connection of its own.
void fillWithOldRows(const fs::path& database, int rows)
{
    { DatabaseManager made(database.string()); }
    auto connection = openPlainConnection(database);
    std::mt19937 random(20260305);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(2, 10);
    const std::string time = timeAgo(std::chrono::hours(2));
    SQLiteTransaction transaction(*connection, TransactionKind::Immediate);
    auto insert = connection->prepare(
        "INSERT INTO captures (capturedAt, displayID, imagePath, ocrText) VALUES (?, 1, ?, ?)");
    for (int row = 0; row < rows; ++row) {
        std::string text;
        while (text.size() < 2000) {
            for (int i = length(random); i > 0; --i)
                text += static_cast<char>(letter(random));
            text += ' ';
        }
        insert.bind(1, std::string_view(time));
        insert.bind(2, std::string_view("captures/" + std::to_string(row) + ".jpg"));
        insert.bind(3, std::string_view(text));
        insert.run();
        insert.reset();
    }
    transaction.commit();
    connection->execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

std::uintmax_t walSize(const fs::path& database)
{
    std::error_code error;
    const auto size = fs::file_size(database.string() + "-wal", error);
    return error ? 0 : size;
}

class WriteAheadLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fillWithOldRows(database, rowCount);
        // The delete below must change more pages than the log may keep.
        ASSERT_GT(fs::file_size(database), 24 * megabyte);
    }

    TemporaryDirectory folder;
    const fs::path database = folder / "captures.sqlite";
};

} // namespace

TEST_F(WriteAheadLogTest, ALargeCleanupLeavesASmallLog)
{
    DatabaseManager store(database.string());
    ASSERT_EQ(store.fetchRecent(1).size(), 1u); // a read connection is open too
    EXPECT_EQ(store.deleteOlderThan(3600).size(), static_cast<std::size_t>(rowCount));
    EXPECT_LE(walSize(database), 1 * megabyte);

    // The rows are gone for good, in the file itself as well.
    EXPECT_TRUE(store.fetchRecent(10).empty());
    auto look = openPlainConnection(database);
    EXPECT_EQ(queryText(*look, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(queryInteger(*look, "SELECT count(*) FROM captures"), 0);
}

// A read that still sees the rows keeps the log from being emptied at once:
// the cleanup stands all the same, and the log is cut back soon after.
TEST_F(WriteAheadLogTest, ACleanupDuringAReadStandsAndTheLogShrinksAfterIt)
{
    DatabaseManager store(database.string());
    auto reader = openPlainConnection(database);
    reader->execute("BEGIN DEFERRED TRANSACTION");
    EXPECT_EQ(queryInteger(*reader, "SELECT count(*) FROM captures"), rowCount);

    EXPECT_EQ(store.deleteOlderThan(3600).size(), static_cast<std::size_t>(rowCount));
    EXPECT_TRUE(store.fetchRecent(10).empty());
    // What the reader sees is whole still.
    EXPECT_EQ(queryInteger(*reader, "SELECT count(*) FROM captures"), rowCount);
    reader->execute("COMMIT TRANSACTION");

    for (const char* time : {"2026-03-05T09:30:15.000Z", "2026-03-05T09:30:25.000Z"}) {
        Capture capture = makeCapture(time, "after the cleanup");
        store.insert(capture);
    }
    EXPECT_LE(walSize(database), 8 * megabyte);
    EXPECT_EQ(store.fetchRecent(10).size(), 2u);
}
