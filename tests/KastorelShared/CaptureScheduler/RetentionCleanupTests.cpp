// A retention cleanup that ended between deleting its records and their
// files, finished later: which files of the tree it takes for the ones it
// left behind, and what it never touches.
#include "RetentionCleanup.h"
#include "SchedulerFakes.h"

#include <fstream>

using namespace kastorel;
using namespace kastorel::testing;

namespace {

namespace fs = std::filesystem;

// Its records cannot be deleted: the cleanup ends with its note on disk,
// as a killed one does.
class UndeletableStore final : public DatabaseManaging {
public:
    std::set<std::string> named;
    bool unreadable = false;
    // Holds this run's records alone, as while the database file cannot
    // be opened.
    bool inMemory = false;
    int deletions = 0;

    bool holdsEveryStoredRecord() override { return !inMemory; }

    std::vector<std::string> deleteOlderThan(double) override
    {
        ++deletions;
        throw std::runtime_error("disk I/O error");
    }
    std::set<std::string> fetchImagePaths() override
    {
        if (unreadable)
            throw std::runtime_error("database is locked");
        return named;
    }
    void insert(Capture&) override { throw std::logic_error("not used"); }
    std::vector<Capture> search(std::string_view) override { throw std::logic_error("not used"); }
    std::vector<Capture> fetchRecent(std::int64_t) override { throw std::logic_error("not used"); }
    std::int64_t totalDiskSize(const fs::path&) override { throw std::logic_error("not used"); }
};

} // namespace

TEST(RetentionCleanupTest, AnUnfinishedCleanupTakesOnlyTheTreesOldImagesThatNoRecordNames)
{
    TemporaryDirectory folder;
    const fs::path storage = folder.path();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(currentTimestamp().time_since_epoch()).count();
    const std::string young = std::to_string(now - 3600);
    struct Case {
        std::string path;
        bool removed;
    };
    const Case cases[] = {
        { "captures/2000/01/01/946684800_1.jpg", true },
        { "captures/2000/01/01/946684800_1_2.jpg", true },
        { "captures/1969/12/31/-5_1.jpg", true },
        // The marker of a recorded image that was never written.
        { "captures/.pending/2000+01+01+946684800_6.jpg.missing", true },
        { "captures/.pending/2000+01+01+946684800_2.jpg.missing", false },
        // Named by a record, or by an imported one with its full path.
        { "captures/2000/01/01/946684800_2.jpg", false },
        { "captures/2000/01/01/946684800_3.jpg", false },
        // Younger than the cleanup's age.
        { "captures/2000/01/01/" + young + "_1.jpg", false },
        // Not named as the tree names its images, or not where it keeps them.
        { "captures/2000/01/01/946684800_1_2_3.jpg", false },
        { "captures/2000/01/01/946684800.jpg", false },
        { "captures/2000/01/01/946684800_1.jpeg", false },
        { "captures/2000/01/01/x_1.jpg", false },
        { "captures/2000/01/01/946684800_x.jpg", false },
        { "captures/2000/01/01/below/946684800_1.jpg", false },
        { "captures/2000/01/946684800_1.jpg", false },
        { "captures/2000/January/01/946684800_1.jpg", false },
        { "captures/.pending/2000+01+01+946684800_4.jpg.part", false },
        { "946684800_1.jpg", false },
    };
    for (const auto& test : cases) {
        fs::create_directories((storage / test.path).parent_path());
        std::ofstream(storage / test.path) << test.path;
    }
    fs::create_directories(storage / "captures/2000/01/01/946684800_5.jpg");

    UndeletableStore store;
    store.named = { "captures/2000/01/01/946684800_2.jpg",
        (storage / "captures/2000/01/01/946684800_3.jpg").string(), "captures/2000/01/01/" + young + "_1.jpg" };
    EXPECT_THROW(RetentionCleanup(storage).run(store, 86400.0), std::runtime_error);
    for (const auto& test : cases)
        ASSERT_TRUE(fs::exists(storage / test.path)) << test.path;

    RetentionCleanup(storage).finishInterrupted(store);
    for (const auto& test : cases)
        EXPECT_EQ(fs::exists(storage / test.path), !test.removed) << test.path;
    EXPECT_TRUE(fs::is_directory(storage / "captures/2000/01/01/946684800_5.jpg"));
    EXPECT_FALSE(fs::exists(storage / "captures/1969"));

    // Finished: the same files stand after another look.
    fs::remove(storage / "captures/2000/01/01/946684800_2.jpg");
    store.named.clear();
    RetentionCleanup(storage).finishInterrupted(store);
    EXPECT_TRUE(fs::exists(storage / "captures/2000/01/01/946684800_3.jpg"));
}

// Until every stored record can be read, nothing is taken and the cleanup
// stays unfinished; a later cleanup then deletes nothing new before
// finishing it. A store kept in memory while the database file cannot be
// opened names none of the file's images, which must not make them look
// abandoned.
TEST(RetentionCleanupTest, AnUnfinishedCleanupWaitsForEveryRecordToBeReadable)
{
    enum class OutOfReach { Unreadable, InMemory };
    for (const OutOfReach outOfReach : { OutOfReach::Unreadable, OutOfReach::InMemory }) {
        SCOPED_TRACE(outOfReach == OutOfReach::Unreadable ? "records unreadable" : "records in memory");
        TemporaryDirectory folder;
        const fs::path storage = folder.path();
        const fs::path named = storage / "captures/2000/01/01/946684800_2.jpg";
        const fs::path orphan = storage / "captures/2000/01/01/946684800_1.jpg";
        fs::create_directories(orphan.parent_path());
        std::ofstream(orphan) << "left behind";
        std::ofstream(named) << "still recorded";
        UndeletableStore store;
        store.named = { "captures/2000/01/01/946684800_2.jpg" };
        EXPECT_THROW(RetentionCleanup(storage).run(store, 86400.0), std::runtime_error);
        EXPECT_EQ(store.deletions, 1);

        store.unreadable = outOfReach == OutOfReach::Unreadable;
        store.inMemory = outOfReach == OutOfReach::InMemory;
        EXPECT_THROW(RetentionCleanup(storage).finishInterrupted(store), std::runtime_error);
        EXPECT_THROW(RetentionCleanup(storage).run(store, 86400.0), std::runtime_error);
        EXPECT_EQ(store.deletions, 1);
        EXPECT_TRUE(fs::exists(orphan));
        EXPECT_TRUE(fs::exists(named));

        store.unreadable = false;
        store.inMemory = false;
        RetentionCleanup(storage).finishInterrupted(store);
        EXPECT_FALSE(fs::exists(orphan));
        EXPECT_TRUE(fs::exists(named));
    }
}
