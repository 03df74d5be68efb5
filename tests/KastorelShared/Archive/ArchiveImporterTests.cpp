// Importing archive folders into the capture store: which rows become
// captures and how, what progress is reported, and that every failure
// leaves the store as the importer found it (or, for a failed insert, with
// the captures inserted before it).
#include "Archive/ArchiveImporter.h"

#include "ArchiveFixture.h"
#include "Database/DatabaseError.h"
#include "Models/StoredTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <thread>

namespace kastorel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every test runs once against a store in a file and once against the Memory kind, whose path is
// left empty.
enum class StoreKind { File, Memory };

// A row whose three values are texts.
ArchiveRow textRow(std::string_view time, std::string_view path, std::string_view text)
{
    // Wrapping each value in std::string makes it bind as text, so "60" reaches the untyped column
    // as text and not as a number.
    return {std::string(time), std::string(path), std::string(text)};
}

// Gives the parameter's name to the test names, which end in "File" or "Memory".
std::string PrintToString(StoreKind kind)
{
    return kind == StoreKind::File ? "File" : "Memory";
}

class ArchiveImportTest : public ::testing::TestWithParam<StoreKind> {
protected:
    // File stores get "captures.sqlite" in a temporary folder. Memory stores get std::nullopt as
    // their path.
    void SetUp() override
    {
        std::optional<std::string> path;
        if (GetParam() == StoreKind::File)
            path = (m_storeFolder / "captures.sqlite").string();
        m_store = std::make_shared<DatabaseManager>(path);
    }

    // Imports into the given store, or into the fixture's store when none is given. Every
    // (handled, total) report is recorded in m_progress. Returns the importer's count.
    std::int64_t import(const fs::path& sourceDir, std::shared_ptr<DatabaseManaging> db = nullptr)
    {
        return ArchiveImporter::importFromBrevinor(sourceDir, db ? db : m_store,
            [this](std::int64_t handled, std::int64_t total) { m_progress.push_back({handled, total}); });
    }
    std::int64_t import(std::shared_ptr<DatabaseManaging> db = nullptr) { return import(m_archive.path(), db); }

    // The stored records by image path.
    std::map<std::string, Capture> stored() const
    {
        // Keyed by image path, so several records sharing one path would collapse into one. The
        // limit of 1000 is far above any test's row count.
        std::map<std::string, Capture> byPath;
        for (auto& capture : m_store->fetchRecent(1000))
            byPath.emplace(capture.imagePath, capture);
        return byPath;
    }

    // Counts calls while letting writes reach the fixture's own store, so stored() still sees
    // them.
    std::shared_ptr<WatchedStore> watched() const { return std::make_shared<WatchedStore>(m_store); }

    TemporaryDirectory m_storeFolder;
    std::shared_ptr<DatabaseManager> m_store;
    ArchiveFolder m_archive;
    std::vector<Progress> m_progress;
};

// The database error that an import fails with.
DatabaseError importFailure(const std::function<std::int64_t()>& import)
{
    // Only a DatabaseError is caught; other exceptions propagate. If nothing is thrown, the test
    // fails and gets back a placeholder error so that its checks can still run.
    try {
        import();
    } catch (const DatabaseError& error) {
        return error;
    }
    ADD_FAILURE() << "the import did not fail with a database error";
    return DatabaseError(SQLITE_OK, "");
}

TEST_P(ArchiveImportTest, NewRowsBecomeArchivedCapturesOnceAndEveryRowIsReported)
{
    m_archive.write({
        textRow("60", "2023/a.png", "first text"),
        textRow("120", "2023/b.png", ""),
        textRow("180", "c.png", "third"),
    });

    // Three rows give a count of 3 and one report per row. The timestamp text "60" becomes one
    // minute past the epoch.
    EXPECT_EQ(import(), 3);
    EXPECT_THAT(m_progress, ElementsAre(Progress{1, 3}, Progress{2, 3}, Progress{3, 3}));

    auto captures = stored();
    ASSERT_EQ(captures.size(), 3u);
    const Capture& first = captures.at(m_archive.imagePath("2023/a.png"));
    EXPECT_EQ(StoredTime::format(first.capturedAt), "1970-01-01 00:01:00.000");
    EXPECT_EQ(first.ocrText, "first text");
    EXPECT_FALSE(captures.at(m_archive.imagePath("2023/b.png")).ocrText) << "an empty text is stored as none";
    for (const auto& [path, capture] : captures) {
        EXPECT_EQ(capture.displayID, 0u);
        EXPECT_TRUE(capture.isArchived);
        EXPECT_FALSE(capture.appName || capture.appBundle || capture.aiSummary);
    }
    EXPECT_EQ(captures.at(m_archive.imagePath("c.png")).imagePath, (m_archive.path() / "screenshots" / "c.png").string());

    m_progress.clear();
    // The second import inserts nothing but still reports all three rows as handled.
    EXPECT_EQ(import(), 0);
    EXPECT_THAT(m_progress, ElementsAre(Progress{1, 3}, Progress{2, 3}, Progress{3, 3}));
    EXPECT_EQ(stored().size(), 3u);
}

TEST_P(ArchiveImportTest, AKnownPathIsSkippedInAnyCanonicalFormButStillReported)
{
    // The store holds the precomposed "é", the archive the decomposed one.
    Capture known(std::nullopt, StoredTime::earliest(), 1, m_archive.imagePath("caf\u00e9.png"),
        std::nullopt, std::nullopt, std::string("mine"), std::nullopt, false);
    // Puts the precomposed "é" path into the store directly. The archive's decomposed row must
    // then count as already known, while "cafe.png" is a different name and is inserted.
    m_store->insert(known);
    m_archive.write({
        textRow("60", "new.png", "a"),
        textRow("60", "cafe\u0301.png", "theirs"),
        textRow("60", "cafe.png", "b"),
    });

    EXPECT_EQ(import(), 2);
    EXPECT_THAT(m_progress, ElementsAre(Progress{1, 3}, Progress{2, 3}, Progress{3, 3}));
    auto captures = stored();
    EXPECT_EQ(captures.size(), 3u);
    EXPECT_EQ(captures.at(known.imagePath).ocrText, "mine");
    EXPECT_FALSE(captures.contains(m_archive.imagePath("cafe\u0301.png")));
}

// stored() would merge these two rows by path, so the check counts fetchRecent() results instead.
// A second run still sees the path as known and returns 0.
TEST_P(ArchiveImportTest, TwoRowsOfOneArchiveNamingOneImageAreBothInserted)
{
    m_archive.write({
        textRow("60", "same.png", "a"),
        textRow("120", "same.png", "b"),
    });
    EXPECT_EQ(import(), 2);
    EXPECT_EQ(m_store->fetchRecent(10).size(), 2u);
    EXPECT_EQ(import(), 0);
}

// Not even the lookup of known paths is made when the archive has no rows.
TEST_P(ArchiveImportTest, AnEmptyArchiveLeavesTheStoreAloneAndReportsNothing)
{
    m_archive.write({});
    auto store = watched();
    EXPECT_EQ(import(store), 0);
    EXPECT_EQ(store->calls(), 0);
    EXPECT_THAT(m_progress, IsEmpty());
}

// Only a whole number text is accepted: whitespace, trailing characters, a comma or an embedded
// NUL give the epoch. Times the store cannot hold give the epoch too; 253402300800 is just past
// the largest accepted case, "253402300799.999" → 9999-12-31 23:59:59.999.
TEST_P(ArchiveImportTest, TimestampsAreWholeFloatingPointTextsAndAnythingElseIsNineteenSeventy)
{
    struct Case {
        SQLiteValue imagetimestamp;
        std::string storedTime;
    };
    const std::string epoch = "1970-01-01 00:00:00.000";
    const std::string minute = "1970-01-01 00:01:00.000";
    const std::vector<Case> cases = {
        {std::string("60"), minute},
        {std::string("6e1"), minute},
        {std::string("6E+1"), minute},
        {std::string("+60"), minute},
        {std::string("60."), minute},
        {std::string("0x3C"), minute},
        {std::int64_t(60), minute},
        {60.0, minute},
        {std::string("60.5"), "1970-01-01 00:01:00.500"},
        {60.25, "1970-01-01 00:01:00.250"},
        {std::string(".5"), "1970-01-01 00:00:00.500"},
        {std::string("1e-3"), "1970-01-01 00:00:00.001"},
        {std::string("-1.5"), "1969-12-31 23:59:58.500"},
        {std::string("1700000000.123"), "2023-11-14 22:13:20.123"},
        {std::int64_t(1700000000), "2023-11-14 22:13:20.000"},
        {std::string("253402300799.999"), "9999-12-31 23:59:59.999"},
        {std::string(" 60"), epoch},
        {std::string("60 "), epoch},
        {std::string("\t60"), epoch},
        {std::string("60\n"), epoch},
        {std::string("60x"), epoch},
        {std::string("60,5"), epoch},
        {std::string(std::string_view("60\0", 3)), epoch},
        {std::string("--60"), epoch},
        {std::string("+-60"), epoch},
        {std::string("0x-3C"), epoch},
        {std::string("0x"), epoch},
        {std::string("e1"), epoch},
        {std::string(""), epoch},
        {nullptr, epoch},
        // Numbers that name no time the store can keep.
        {std::string("inf"), epoch},
        {std::string("-Infinity"), epoch},
        {std::string("nan"), epoch},
        {std::string("1e400"), epoch},
        {std::string("253402300800"), epoch},
        {std::string("-62167219201"), epoch},
    };
    // Row i gets the path "i.png", so each case can be found again after the import.
    std::vector<ArchiveRow> rows;
    for (std::size_t i = 0; i < cases.size(); ++i)
        rows.push_back({cases[i].imagetimestamp, std::to_string(i) + ".png", std::string("text")});
    m_archive.write(rows);

    // Every row is imported, even those whose time falls back to the epoch.
    ASSERT_EQ(import(), static_cast<std::int64_t>(cases.size()));
    auto captures = stored();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(StoredTime::format(captures.at(m_archive.imagePath(std::to_string(i) + ".png")).capturedAt),
            cases[i].storedTime);
    }
}

// The null sits in the third row, yet the two valid rows before it are not inserted, no store call
// is made and nothing is reported: all rows are checked before any insert.
TEST_P(ArchiveImportTest, ANullPathOrTextAnywhereStopsTheImportBeforeTheStoreIsAsked)
{
    for (int nullColumn : {1, 2}) {
        SCOPED_TRACE(nullColumn == 1 ? "imagepath" : "imagetext");
        ArchiveFolder archive;
        ArchiveRow bad = textRow("60", "c.png", "c");
        (nullColumn == 1 ? bad.imagepath : bad.imagetext) = nullptr;
        archive.write({
            textRow("60", "a.png", "a"),
            textRow("60", "b.png", "b"),
            bad,
        });
        auto store = watched();
        EXPECT_THROW(import(archive.path(), store), ArchiveRecordError);
        EXPECT_EQ(store->calls(), 0);
        EXPECT_THAT(m_progress, IsEmpty());
    }
}

// The four schemas lack, in turn, the table, imagetext, imagetimestamp and imagepath. Each fails
// with SQLITE_ERROR before the store is asked.
TEST_P(ArchiveImportTest, AnArchiveWithoutTheTableOrAColumnFailsWithTheQuerysError)
{
    const std::string schemas[] = {
        "CREATE TABLE results (imagetimestamp, imagepath, imagetext); INSERT INTO results VALUES (1, 'a', 'b')",
        "CREATE TABLE ocrresults (imagetimestamp, imagepath); INSERT INTO ocrresults VALUES (1, 'a')",
        "CREATE TABLE ocrresults (imagepath, imagetext); INSERT INTO ocrresults VALUES ('a', 'b')",
        "CREATE TABLE ocrresults (imagetimestamp, path, imagetext); INSERT INTO ocrresults VALUES (1, 'a', 'b')",
    };
    for (const auto& schema : schemas) {
        SCOPED_TRACE(schema);
        ArchiveFolder archive;
        archive.writeSchema(schema);
        auto store = watched();
        auto error = importFailure([&] { return import(archive.path(), store); });
        EXPECT_EQ(error.primaryCode(), SQLITE_ERROR);
        EXPECT_EQ(store->calls(), 0);
    }
}

// The archive database is opened without being created. A missing file or folder gives
// SQLITE_CANTOPEN and leaves nothing behind, and a non-database file gives SQLITE_NOTADB with its
// size unchanged.
TEST_P(ArchiveImportTest, AMissingOrBrokenArchiveDatabaseFailsAndIsNeverCreated)
{
    auto store = watched();
    auto missing = importFailure([&] { return import(store); });
    EXPECT_EQ(missing.primaryCode(), SQLITE_CANTOPEN);
    EXPECT_FALSE(fs::exists(m_archive.path() / "text.sqlite"));

    auto noFolder = importFailure([&] { return import(m_archive.path() / "nowhere", store); });
    EXPECT_EQ(noFolder.primaryCode(), SQLITE_CANTOPEN);
    EXPECT_FALSE(fs::exists(m_archive.path() / "nowhere"));

    std::ofstream(m_archive.path() / "text.sqlite") << std::string(4096, 'x');
    auto notADatabase = importFailure([&] { return import(store); });
    EXPECT_EQ(notADatabase.primaryCode(), SQLITE_NOTADB);
    EXPECT_EQ(fs::file_size(m_archive.path() / "text.sqlite"), 4096u);

    EXPECT_EQ(store->calls(), 0);
    EXPECT_THAT(m_progress, IsEmpty());
}

// Texts shaped like SQL are stored literally. The time text is not a number, so it becomes the
// epoch. The integer path 42 and the real 3.5 are read as the texts "42" and "3.5". The search for
// "DELETE" finding one record shows the captures table was left intact.
TEST_P(ArchiveImportTest, TheArchivesTextsAndPathsAreStoredAsDataOnly)
{
    const std::string path = "x'); DROP TABLE captures; --\".png";
    const std::string text = "'; DELETE FROM captures WHERE 1; SELECT \"";
    const std::string time = "60'); DROP TABLE captures; --";
    m_archive.write({
        {time, path, text},
        {std::string("60"), std::int64_t(42), 3.5},
        textRow("60", "/etc/passwd", "leading separator"),
    });

    EXPECT_EQ(import(), 3);
    auto captures = stored();
    ASSERT_EQ(captures.size(), 3u);
    const Capture& hostile = captures.at(m_archive.imagePath(path));
    EXPECT_EQ(hostile.ocrText, text);
    EXPECT_EQ(hostile.capturedAt, Timestamp {});
    EXPECT_EQ(captures.at(m_archive.imagePath("42")).ocrText, "3.5") << "numbers read as their text";
    EXPECT_TRUE(captures.contains(m_archive.imagePath("etc/passwd")))
        << "every image path stays below the image folder";
    EXPECT_EQ(m_store->search("DELETE").size(), 1u);
}

// The second insert throws, so only row 1 was reported: a row's report comes after its insert
// succeeds. The first capture stays, and a later import adds the remaining two.
TEST_P(ArchiveImportTest, AFailedInsertEndsTheImportUnchangedAndKeepsWhatCameBefore)
{
    m_archive.write({
        textRow("60", "a.png", "a"),
        textRow("120", "b.png", "b"),
        textRow("180", "c.png", "c"),
    });
    auto store = watched();
    store->failingInsert = 2;
    store->error = std::make_exception_ptr(DatabaseError(SQLITE_FULL, "database or disk is full"));

    auto error = importFailure([&] { return import(store); });
    EXPECT_EQ(error.extendedCode(), SQLITE_FULL);
    EXPECT_STREQ(error.what(), "database or disk is full");
    EXPECT_EQ(store->inserts(), 2);
    EXPECT_THAT(m_progress, ElementsAre(Progress{1, 3}));
    auto captures = stored();
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_TRUE(captures.contains(m_archive.imagePath("a.png")));

    // Importing again takes up the rest.
    m_progress.clear();
    EXPECT_EQ(import(), 2);
    EXPECT_EQ(stored().size(), 3u);
}

// Known paths are fetched before any insert, so a failed fetch leaves the store empty and nothing
// reported.
TEST_P(ArchiveImportTest, AFailedLookUpOfKnownPathsStoresNothing)
{
    m_archive.write({textRow("60", "a.png", "a")});
    auto store = watched();
    store->failFetch = true;
    store->error = std::make_exception_ptr(DatabaseError(SQLITE_IOERR_READ, "disk I/O error"));
    auto error = importFailure([&] { return import(store); });
    EXPECT_EQ(error.extendedCode(), SQLITE_IOERR_READ);
    EXPECT_EQ(store->inserts(), 0);
    EXPECT_THAT(m_progress, IsEmpty());
    EXPECT_TRUE(stored().empty());
}

TEST_P(ArchiveImportTest, ProgressIsReportedOnTheThreadThatDoesTheWork)
{
    m_archive.write({
        textRow("60", "a.png", "a"),
        textRow("60", "b.png", "b"),
    });
    std::vector<std::thread::id> threads;
    std::vector<bool> whileImporting;
    std::thread::id worker;
    std::int64_t imported = -1;
    bool returned = false;
    // The thread is joined at once, so its locals are read only after it has finished. `returned`
    // is set on the same thread after the call returns.
    std::thread([&] {
        worker = std::this_thread::get_id();
        imported = ArchiveImporter::importFromBrevinor(m_archive.path(), m_store, [&](std::int64_t, std::int64_t) {
            threads.push_back(std::this_thread::get_id());
            whileImporting.push_back(!returned);
        });
        returned = true;
    }).join();
    EXPECT_EQ(imported, 2);
    EXPECT_THAT(threads, ElementsAre(worker, worker));
    // Each report comes while the import is still under way, from inside
    // the call, never left for later.
    EXPECT_THAT(whileImporting, ElementsAre(true, true));
}

// The working folder changes for the test: the archive's name is relative.
class ScopedCurrentDirectory {
public:
    // current_path is process-wide; the previous folder is restored on destruction.
    explicit ScopedCurrentDirectory(const fs::path& folder) : m_previous(fs::current_path())
    {
        fs::current_path(folder);
    }
    ~ScopedCurrentDirectory() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

// "a\\b" has a parent path only where a backslash separates folders. The name is in SQLite's URI
// form: finding the copied row shows that it was opened as a plain file path.
TEST_P(ArchiveImportTest, AFolderNamedLikeAURIIsTakenByItsName)
{
    // Where a backslash separates folders (Windows), no file name may hold
    // ':' or '?', and the case cannot arise.
    if (fs::path("a\\b").has_parent_path())
        GTEST_SKIP() << "file names here cannot hold ':' or '?'";
    TemporaryDirectory parent;
    const fs::path name = "file:archive?mode=memory&vfs=none";
    fs::create_directory(parent / name);
    m_archive.write({textRow("60", "a.png", "a")});
    fs::copy_file(m_archive.path() / "text.sqlite", parent / name / "text.sqlite");

    ScopedCurrentDirectory inParent(parent.path());
    EXPECT_EQ(import(name), 1);
    EXPECT_TRUE(stored().contains((parent / name / "screenshots/a.png").string()));
}

// The archive is first named relative to its parent. Finding the rows known again under "./name/."
// and under the full path shows the stored paths are absolute and normalized.
TEST_P(ArchiveImportTest, AFolderNamedRelativelyStoresFullPathsThatTheFullNameMeetsAgain)
{
    m_archive.write({
        textRow("60", "a.png", "a"),
        textRow("120", "2023/b.png", "b"),
    });
    {
        ScopedCurrentDirectory inParent(m_archive.path().parent_path());
        EXPECT_EQ(import(m_archive.path().filename()), 2);
        EXPECT_EQ(import(fs::path(".") / m_archive.path().filename() / "."), 0);
    }
    auto captures = stored();
    EXPECT_TRUE(captures.contains(m_archive.imagePath("a.png")));
    EXPECT_TRUE(captures.contains(m_archive.imagePath("2023/b.png")));
    EXPECT_EQ(import(m_archive.path()), 0);
    EXPECT_EQ(stored().size(), 2u);
}

// Leading ".." steps are dropped at the image folder, and "." and doubled separators are
// collapsed. For example, "2023/./x/../c.png" becomes "2023/c.png", and "2023/../../outside.png"
// becomes "outside.png".
TEST_P(ArchiveImportTest, AnImagePathThatClimbsOutOfTheImageFolderStaysBelowIt)
{
    struct Case {
        const char* imagepath;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"../../../../../../etc/passwd", "etc/passwd"},
        {"2023/../../outside.png", "outside.png"},
        {"/../root.png", "root.png"},
        {"2023/./x/../c.png", "2023/c.png"},
        {"2023//d.png", "2023/d.png"},
    };
    std::vector<ArchiveRow> rows;
    for (const auto& c : cases)
        rows.push_back(textRow("60", c.imagepath, std::string("text of ") + c.imagepath));
    m_archive.write(rows);

    EXPECT_EQ(import(), static_cast<std::int64_t>(cases.size()));
    auto captures = stored();
    // The empty last part adds a trailing separator, so the prefix check needs the screenshots
    // folder itself.
    const std::string below = (m_archive.path() / "screenshots" / "").string();
    for (const auto& [path, capture] : captures)
        EXPECT_TRUE(path.starts_with(below) && path.find("..") == std::string::npos) << path;
    for (const auto& c : cases) {
        ASSERT_TRUE(captures.contains(m_archive.imagePath(c.stored))) << c.imagepath;
        EXPECT_EQ(captures.at(m_archive.imagePath(c.stored)).ocrText, std::string("text of ") + c.imagepath);
    }
}

// Runs every test once per store kind, naming each run by PrintToString.
INSTANTIATE_TEST_SUITE_P(Stores, ArchiveImportTest, ::testing::Values(StoreKind::File, StoreKind::Memory),
    [](const auto& info) { return PrintToString(info.param); });

} // namespace
} // namespace kastorel::testing
