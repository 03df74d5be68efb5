// The store's file deleted while the store has it open: alone, with its
// side files, or with its whole folder. Later captures must land in a file
// that the path names again, not in the deleted one.
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace kastorel;
using namespace kastorel::testing;
namespace fs = std::filesystem;

namespace {

struct Removal {
    const char* name;
    void (*remove)(const fs::path& folder, const fs::path& database);
};

void removeFileOnly(const fs::path&, const fs::path& database)
{
    fs::remove(database);
}

void removeFileAndSideFiles(const fs::path&, const fs::path& database)
{
    for (const char* suffix : { "", "-wal", "-shm" })
        fs::remove(database.string() + suffix);
}

// As a user emptying the storage folder does; the image writer makes the
// folder again before the next record is stored.
void removeWholeFolder(const fs::path& folder, const fs::path&)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

class MovedFileTest : public ::testing::TestWithParam<Removal> {
protected:
    TemporaryDirectory root;
    const fs::path folder = root / "storage";
    const fs::path database = folder / "captures.sqlite";
};

} // namespace

TEST_P(MovedFileTest, LaterRecordsGoToANewFileAtThePath)
{
    fs::create_directories(folder);
    DatabaseManager store(database.string());
    Capture before = makeCapture("2026-03-05T09:30:15.000Z", "before", "captures/before.jpg");
    store.insert(before);
    ASSERT_EQ(store.fetchRecent(10).size(), 1u); // a read connection is open on the old file too

    GetParam().remove(folder, database);

    Capture after = makeCapture("2026-03-05T09:30:25.000Z", "after", "captures/after.jpg");
    ASSERT_NO_THROW(store.insert(after));
    Capture later = makeCapture("2026-03-05T09:30:35.000Z", "later", "captures/later.jpg");
    ASSERT_NO_THROW(store.insert(later));

    // The store reads what it now writes, not the deleted file.
    EXPECT_EQ(idsOf(store.fetchRecent(10)), (std::vector<std::int64_t> { *later.id, *after.id }));
    EXPECT_EQ(store.search("after").size(), 1u);

    // Another program opening the path sees the new records, whole.
    ASSERT_TRUE(fs::exists(database));
    auto look = openPlainConnection(database);
    EXPECT_EQ(queryText(*look, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(queryText(*look, "SELECT group_concat(imagePath, ' ') FROM (SELECT imagePath FROM captures ORDER BY id)"),
        "captures/after.jpg captures/later.jpg");
    look.reset();

    // And so does the store the next run opens.
    DatabaseManager nextRun(database.string());
    EXPECT_EQ(nextRun.fetchRecent(10).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Removals, MovedFileTest,
    ::testing::Values(Removal { "FileOnly", removeFileOnly }, Removal { "FileAndSideFiles", removeFileAndSideFiles },
        Removal { "WholeFolder", removeWholeFolder }),
    [](const auto& info) { return std::string(info.param.name); });

// While the folder is missing no file can be made: that write fails, and a
// later one succeeds once the folder is back, rather than every write
// failing for the rest of the run.
TEST(MovedFile, AWriteWhileTheFolderIsMissingFailsAndALaterOneRecovers)
{
    TemporaryDirectory root;
    const fs::path folder = root / "storage";
    fs::create_directories(folder);
    DatabaseManager store((folder / "captures.sqlite").string());
    Capture first = makeCapture("2026-03-05T09:30:15.000Z");
    store.insert(first);

    fs::remove_all(folder);
    Capture lost = makeCapture("2026-03-05T09:30:25.000Z");
    EXPECT_ANY_THROW(store.insert(lost));

    fs::create_directories(folder);
    Capture kept = makeCapture("2026-03-05T09:30:35.000Z");
    ASSERT_NO_THROW(store.insert(kept));
    EXPECT_EQ(idsOf(store.fetchRecent(10)), (std::vector<std::int64_t> { *kept.id }));
}

// A file moved away rather than deleted keeps every record it had, though
// its "-wal" file stays behind under the old name.
TEST(MovedFile, AFileMovedAwayKeepsItsRecords)
{
    TemporaryDirectory root;
    const fs::path database = root / "captures.sqlite";
    const fs::path movedTo = root / "kept.sqlite";
    DatabaseManager store(database.string());
    for (const char* time : { "2026-03-05T09:30:15.000Z", "2026-03-05T09:30:25.000Z" }) {
        Capture capture = makeCapture(time);
        store.insert(capture);
    }
    fs::rename(database, movedTo);

    Capture after = makeCapture("2026-03-05T09:30:35.000Z");
    ASSERT_NO_THROW(store.insert(after));

    auto look = openPlainConnection(movedTo);
    EXPECT_EQ(queryText(*look, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(queryInteger(*look, "SELECT count(*) FROM captures"), 2);
}
