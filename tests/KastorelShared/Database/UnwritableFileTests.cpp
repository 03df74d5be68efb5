// A store file that may not be written: its folder mounted read-only, which
// holds for every user, the superuser too. SQLite would quietly open such a
// file read-only; the store must refuse it, so that the program keeps its
// captures in memory and says so instead of losing every one of them.
#include "StoreTestSupport.h"
#include "support/ChildProgram.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

using namespace kastorel;
using namespace kastorel::testing;
namespace fs = std::filesystem;

namespace {

struct LeftBehind {
    const char* name;
    // Whether the last run left its "-wal" file, as a killed run does.
    bool walFile;
};

void PrintTo(const LeftBehind& leftBehind, std::ostream* out)
{
    *out << leftBehind.name;
}

class UnwritableFileTest : public ::testing::TestWithParam<LeftBehind> {
protected:
    // The helper's answer when it opens the store in a mount namespace of
    // its own, where the folder is read-only; nothing when no such mount
    // can be made here.
    std::optional<std::string> openOnReadOnlyFolder()
    {
        const std::string script = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 77; "
                                   "exec \"$2\" open-when-told \"$1/captures.sqlite\"";
        ChildProgram helper(
            { "/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, "sh", folder.string(), STORE_TEST_HELPER });
        if (helper.readLine() != "ready")
            return std::nullopt;
        helper.closeInput();
        std::optional<std::string> answer = helper.readLine();
        helper.wait();
        return answer;
    }

    TemporaryDirectory root;
    const fs::path folder = root / "storage";
    const fs::path database = folder / "captures.sqlite";
};

} // namespace

TEST_P(UnwritableFileTest, OpeningFailsAsForAFileThatCannotBeOpened)
{
    if (!fs::exists("/usr/bin/unshare"))
        GTEST_SKIP() << "needs unshare(1) to mount a folder read-only in a namespace of its own";
    fs::create_directories(folder);
    {
        DatabaseManager store(database.string());
        Capture capture = makeCapture("2026-03-05T09:30:15.000Z", "kept");
        store.insert(capture);
    }
    if (GetParam().walFile) {
        auto connection = openPlainConnection(database);
        sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        connection->execute("INSERT INTO captures (capturedAt, displayID, imagePath) "
                            "VALUES ('2026-03-05 09:30:25.000', 1, 'captures/b.jpg')");
    }
    ASSERT_EQ(fs::exists(database.string() + "-wal") && fs::file_size(database.string() + "-wal") > 0,
        GetParam().walFile);

    std::optional<std::string> answer = openOnReadOnlyFolder();
    if (!answer)
        GTEST_SKIP() << "cannot mount a folder read-only here";
    EXPECT_EQ(*answer, "failed: unable to open database file");

    // Nothing was lost on the way: the file still opens where it may be written.
    DatabaseManager store(database.string());
    EXPECT_EQ(store.fetchRecent(10).size(), GetParam().walFile ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Runs, UnwritableFileTest,
    ::testing::Values(LeftBehind { "AfterAKilledRun", true }, LeftBehind { "AfterACleanEnd", false }),
    [](const auto& info) { return std::string(info.param.name); });
