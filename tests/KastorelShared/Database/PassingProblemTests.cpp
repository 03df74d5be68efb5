// Passing problems with a real store file at start: another process holding
// its lock, a folder that may not be written. The records of the session
// wait in memory and reach the file once the problem has passed.
#include "Database/InterimMemoryStore.h"
#include "StoreTestSupport.h"
#include "support/ChildProgram.h"
#include "support/DatabaseLockHolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace kastorel;
using namespace kastorel::testing;
namespace fs = std::filesystem;

namespace {

std::string imagePathsOf(const fs::path& database)
{
    auto look = openPlainConnection(database);
    EXPECT_EQ(queryText(*look, "PRAGMA integrity_check"), "ok");
    return queryText(*look, "SELECT ifnull(group_concat(imagePath, ' '), '') FROM (SELECT imagePath FROM captures "
                            "ORDER BY id)");
}

} // namespace

TEST(PassingProblemTest, AStoreLockedAtStartGetsTheRecordsOnceTheLockGoes)
{
    TemporaryDirectory folder;
    const fs::path database = folder / "captures.sqlite";
    { DatabaseManager earlierRun(database.string()); }
    DatabaseLockHolder holder(STORE_TEST_HELPER, database);
    ASSERT_TRUE(holder.isLocked());

    InterimMemoryStore store([&] { return std::make_shared<DatabaseManager>(database.string()); }, std::nullopt);
    EXPECT_FALSE(store.tryFileStore());
    for (const char* name : {"a", "b"}) {
        Capture capture = makeCapture("2026-03-05T09:30:15.000Z", "while locked", "captures/" + std::string(name) + ".jpg");
        store.insert(capture);
    }
    holder.release();

    EXPECT_TRUE(store.tryFileStore());
    Capture later = makeCapture("2026-03-05T09:30:25.000Z", "after the lock", "captures/c.jpg");
    store.insert(later);
    EXPECT_EQ(store.search("while locked").size(), 2u);
    EXPECT_EQ(imagePathsOf(database), "captures/a.jpg captures/b.jpg captures/c.jpg");
}

// The folder mounted read-only, which holds for every user, the superuser
// too, and then writable again, in a mount namespace of the helper's own.
TEST(PassingProblemTest, AFolderThatBecomesWritableGetsTheRecords)
{
    if (!fs::exists("/usr/bin/unshare"))
        GTEST_SKIP() << "needs unshare(1) to mount a folder read-only in a namespace of its own";
    TemporaryDirectory root;
    const fs::path folder = root / "storage";
    fs::create_directories(folder);

    // The shell passes each line on to the helper, but makes the folder
    // writable first when the line says so.
    const std::string script = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 77; "
                               "while IFS= read -r line; do "
                               "if [ \"$line\" = writable ]; then mount -o remount,bind,rw \"$1\" || exit 1; fi; "
                               "echo \"$line\"; done | \"$2\" interim \"$1/captures.sqlite\"";
    ChildProgram helper({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, "sh", folder.string(), STORE_TEST_HELPER});
    const std::optional<std::string> start = helper.readLine();
    if (!start)
        GTEST_SKIP() << "cannot mount a folder read-only here";
    EXPECT_EQ(*start, "memory");
    auto ask = [&helper](const std::string& line) {
        helper.writeLine(line);
        return helper.readLine().value_or("(ended)");
    };
    EXPECT_EQ(ask("insert"), "inserted");
    EXPECT_EQ(ask("insert"), "inserted");
    EXPECT_EQ(ask("try"), "memory");
    EXPECT_EQ(ask("writable"), "writable");
    EXPECT_EQ(ask("try"), "file");
    EXPECT_EQ(ask("insert"), "inserted");
    helper.closeInput();
    helper.wait();

    EXPECT_EQ(imagePathsOf(folder / "captures.sqlite"),
        "captures/interim-1.jpg captures/interim-2.jpg captures/interim-3.jpg");
}
