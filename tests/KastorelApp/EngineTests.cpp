// The engine brings the program up in its order: the settings, the storage
// folder, the store (or an in-memory one), the OCR choice and the running
// capture loop. Runs in the test session: the loop captures the real Xvfb.
#include "Database/DatabaseManager.h"
#include "Database/SQLiteConnection.h"
#include "Engine.h"
#include "support/DatabaseLockHolder.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace kastorel;
using kastorel::testing::DatabaseLockHolder;
using kastorel::testing::ScopedEnvironment;
using kastorel::testing::TemporaryDirectory;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

unsigned modeOf(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The lines of `text` that hold `part`.
std::vector<std::string> linesHolding(const std::string& text, const std::string& part)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// The stored captures whose text holds `text`, as another program sees them
// in the file.
int capturesIn(const fs::path& database, const std::string& text)
{
    SQLiteConnection look(database.string(), SQLITE_OPEN_READONLY);
    auto statement = look.prepare("SELECT count(*) FROM captures WHERE ocrText LIKE ?");
    statement.bind(1, std::string_view("%" + text + "%"));
    statement.step();
    return static_cast<int>(statement.columnInt64(0));
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        environment.set("HOME", (root / "home").string());
        environment.set("XDG_CONFIG_HOME", (root / "config").string());
        environment.set("XDG_DATA_HOME", (root / "deep" / "er" / "data").string());
    }

    // The loop outlives the engine by design; each test ends it before its
    // folders go.
    static void stopCapturing(const Engine& engine)
    {
        engine.scheduler()->stop();
        ASSERT_EQ(engine.scheduler()->loopEnded().wait_for(60s), std::future_status::ready);
    }

    // The database file of the storage folder, as a run that ended left it.
    fs::path storeOfAnEarlierRun() const
    {
        const fs::path database = root / "deep" / "er" / "data" / "org.kastorel.Kastorel" / "captures.sqlite";
        fs::create_directories(database.parent_path());
        DatabaseManager closed(database.string());
        return database;
    }

    static Capture knownCapture()
    {
        Capture capture(currentTimestamp(), 7, "captures/known.jpg", false);
        capture.ocrText = "a capture the test made";
        return capture;
    }

    // The capture store took a capture, before the loop is stopped.
    static void storeKnownCaptureAndStop(const Engine& engine)
    {
        Capture capture = knownCapture();
        engine.db()->insert(capture);
        EXPECT_EQ(engine.db()->search("test made").size(), 1u);
        stopCapturing(engine);
    }

    // What was said at start about the store: one line that names the file
    // and holds each of `parts`, and, for the shell to show where a user
    // without a terminal sees it, the engine's notice in the same words.
    static void expectOneNotice(
        const Engine& engine, const std::string& said, const fs::path& database, const std::vector<std::string>& parts)
    {
        const auto lines = linesHolding(said, database.string());
        ASSERT_EQ(lines.size(), 1u) << said;
        for (const std::string& part : parts)
            EXPECT_THAT(lines[0], ::testing::HasSubstr(part));
        ASSERT_TRUE(engine.storeNotice().has_value());
        EXPECT_NE(lines[0].find(*engine.storeNotice()), std::string::npos);
    }

    TemporaryDirectory root;
    ScopedEnvironment environment;
};

} // namespace

TEST_F(EngineTest, FreshProfileGetsItsFolderAndDatabaseAndKeepsThemForTheNextRun)
{
    const fs::path storage = root / "deep" / "er" / "data" / "org.kastorel.Kastorel";
    {
        Engine engine;
        EXPECT_EQ(engine.storageDir(), storage);
        EXPECT_EQ(modeOf(storage), 0700u);
        EXPECT_EQ(modeOf(storage / "captures.sqlite"), 0600u);
        Capture capture = knownCapture();
        engine.db()->insert(capture);
        stopCapturing(engine);
    }
    Engine again;
    const auto found = again.db()->search("test made");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].displayID, 7u);
    stopCapturing(again);
}

TEST_F(EngineTest, AFileThatIsNoDatabaseLeavesItAloneAndRunsInMemory)
{
    const fs::path storage = root / "deep" / "er" / "data" / "org.kastorel.Kastorel";
    fs::create_directories(storage);
    std::ofstream(storage / "captures.sqlite") << "my notes, not a database\n";

    Engine engine;
    Capture capture = knownCapture();
    engine.db()->insert(capture);
    EXPECT_EQ(engine.db()->search("test made").size(), 1u);
    stopCapturing(engine);
    EXPECT_EQ(contentOf(storage / "captures.sqlite"), "my notes, not a database\n");
}

TEST_F(EngineTest, AStoreLockedForAMomentAtStartIsStillTheFileStore)
{
    const fs::path database = storeOfAnEarlierRun();
    DatabaseLockHolder holder(STORE_TEST_HELPER, database);
    ASSERT_TRUE(holder.isLocked());
    holder.releaseAfter(3s);

    ::testing::internal::CaptureStderr();
    std::string said;
    {
        Engine engine;
        said = ::testing::internal::GetCapturedStderr();
        Capture capture = knownCapture();
        engine.db()->insert(capture);
        stopCapturing(engine);
    }
    EXPECT_THAT(linesHolding(said, database.string()), ::testing::IsEmpty()) << said;
    DatabaseManager reopened(database.string());
    EXPECT_EQ(reopened.search("test made").size(), 1u);
}

// The captures of a store that cannot be opened at start wait in memory,
// and go to the file once the lock is gone; the words said at start hold.
TEST_F(EngineTest, AStoreLockedPastTheWaitKeepsCapturesInMemoryUntilTheFileOpens)
{
    const fs::path database = storeOfAnEarlierRun();
    DatabaseLockHolder holder(STORE_TEST_HELPER, database);
    ASSERT_TRUE(holder.isLocked());

    ::testing::internal::CaptureStderr();
    Engine engine;
    const std::string said = ::testing::internal::GetCapturedStderr();
    storeKnownCaptureAndStop(engine);
    expectOneNotice(engine, said, database, {"database is locked", "kept in memory until it opens"});
    EXPECT_EQ(capturesIn(database, "test made"), 0);

    holder.release();
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (capturesIn(database, "test made") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(capturesIn(database, "test made"), 1);
    // Read from the file now, as later captures are stored there.
    EXPECT_EQ(engine.db()->search("test made").size(), 1u);
    Capture later = knownCapture();
    later.ocrText = "a later capture";
    engine.db()->insert(later);
    EXPECT_EQ(capturesIn(database, "later capture"), 1);
}

// A store that a later version changed is refused at start and never tried
// again: the run keeps its captures in memory and says so, and the file
// stays exactly as it was.
TEST_F(EngineTest, AStoreOfALaterVersionRunsInMemoryAndIsLeftUntouched)
{
    const fs::path database = storeOfAnEarlierRun();
    {
        auto later = std::make_unique<SQLiteConnection>(database.string(), SQLITE_OPEN_READWRITE);
        later->execute("INSERT INTO applied_migrations VALUES ('v4')");
    }
    // Two days back, as the file system keeps it (to the second, on some),
    // so that any write would show.
    fs::last_write_time(database, fs::file_time_type::clock::now() - 48h);
    const auto time = fs::last_write_time(database);
    const std::string bytes = contentOf(database);

    ::testing::internal::CaptureStderr();
    {
        Engine engine;
        const std::string said = ::testing::internal::GetCapturedStderr();
        storeKnownCaptureAndStop(engine);
        expectOneNotice(engine, said, database, {"later version", "kept in memory only"});
    }
    EXPECT_EQ(fs::last_write_time(database), time);
    EXPECT_TRUE(contentOf(database) == bytes) << "the database file was written to";
}

TEST_F(EngineTest, WithoutAnOCREngineCapturesGetEmptyText)
{
    // No language data: no engine can be made at start.
    fs::create_directories(root / "no-tessdata");
    environment.set("TESSDATA_PREFIX", (root / "no-tessdata").string());

    Engine engine;
    ASSERT_TRUE(engine.settings()->ocrEnabled());
    // The loop's first tick runs at once and captures both monitors.
    std::vector<Capture> captures;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (captures.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        captures = engine.db()->fetchRecent(10);
    }
    stopCapturing(engine);
    ASSERT_EQ(captures.size(), 2u);
    for (const Capture& capture : captures) {
        ASSERT_TRUE(capture.ocrText.has_value());
        EXPECT_EQ(*capture.ocrText, "");
        EXPECT_TRUE(fs::exists(engine.storageDir() / capture.imagePath)) << capture.imagePath;
    }
}

TEST_F(EngineTest, StorageFolderFollowsTheDataFolderRules)
{
    const fs::path home = root / "home";
    struct Case {
        std::optional<std::string> dataHome;
        fs::path expected;
    };
    const Case cases[] = {
        { (root / "data").string(), root / "data" / "org.kastorel.Kastorel" },
        // A relative value is invalid and ignored, as is an empty one.
        { "relative/data", home / ".local" / "share" / "org.kastorel.Kastorel" },
        { "", home / ".local" / "share" / "org.kastorel.Kastorel" },
        { std::nullopt, home / ".local" / "share" / "org.kastorel.Kastorel" },
    };
    for (const Case& c : cases) {
        if (c.dataHome)
            environment.set("XDG_DATA_HOME", *c.dataHome);
        else
            environment.unset("XDG_DATA_HOME");
        EXPECT_EQ(Engine::storageFolder(), c.expected) << c.dataHome.value_or("(unset)");
    }
}
