// Opening the store: the file, WAL mode, the schema text and the
// migrations, and every way an open can fail.
#include "Database/CaptureSchema.h"
#include "Database/DatabaseError.h"
#include "StoreTestSupport.h"
#include "support/FilePermissions.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace kastorel::testing {
namespace {

namespace fs = std::filesystem;

// The captures table as v1 creates it, before v2's column; the open test derives the file's text
// from this by swapping the closing parenthesis for the isArchived column.
constexpr std::string_view expectedCapturesTable
    = "CREATE TABLE \"captures\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"capturedAt\" DATETIME NOT NULL, "
      "\"displayID\" INTEGER NOT NULL, \"imagePath\" TEXT NOT NULL, \"appName\" TEXT, \"appBundle\" TEXT, "
      "\"ocrText\" TEXT, \"aiSummary\" TEXT)";

// Identifiers are sorted as text, which matches migration order for v1 to v4.
std::vector<std::string> appliedMigrations(SQLiteConnection& connection)
{
    std::vector<std::string> identifiers;
    auto statement = connection.prepare("SELECT identifier FROM applied_migrations ORDER BY identifier");
    while (statement.step())
        identifiers.push_back(statement.columnText(0));
    return identifiers;
}

// Every schema object as "type name: sql", sorted.
std::vector<std::string> schemaOf(SQLiteConnection& connection)
{
    std::vector<std::string> objects;
    // The columnIsNull check below is needed because an object such as an automatic index has a
    // null sql; that case is written as nothing after the colon.
    auto statement = connection.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    while (statement.step()) {
        objects.push_back(statement.columnText(0) + " " + statement.columnText(1) + ": "
            + (statement.columnIsNull(2) ? "" : statement.columnText(2)));
    }
    return objects;
}

std::string schemaObjectSQL(SQLiteConnection& connection, const std::string& name)
{
    // The lookup is by name alone, whatever the object's type, and the first row found is taken.
    auto statement = connection.prepare("SELECT sql FROM sqlite_master WHERE name = ?");
    statement.bind(1, std::string_view(name));
    EXPECT_TRUE(statement.step()) << name;
    return statement.columnText(0);
}

void writeFile(const fs::path& path, std::string_view bytes)
{
    // Written in binary mode so no line endings are translated; any file already there is
    // truncated, and empty bytes leave a zero-byte file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns the primary code of the DatabaseError the constructor throws. If the open succeeds, it
// records a failure and returns SQLITE_OK, so the caller's comparison with the expected code fails
// as well.
int expectOpenFails(const fs::path& path)
{
    try {
        DatabaseManager store(path.string());
    } catch (const DatabaseError& error) {
        return error.primaryCode();
    }
    ADD_FAILURE() << "opening " << path << " succeeded";
    return SQLITE_OK;
}

TEST(SchemaTextTest, IsExactlyTheFilesSchema)
{
    // The schema text is pinned byte for byte, because the stored sql in existing files must keep
    // matching what later opens compare against.
    EXPECT_EQ(CaptureSchema::createCapturesTable(), expectedCapturesTable);
    EXPECT_EQ(CaptureSchema::createFullTextTable,
        "CREATE VIRTUAL TABLE \"captures_fts\" USING fts5(ocrText, aiSummary, tokenize='''trigram''', "
        "content='captures', content_rowid='id')");
    EXPECT_EQ(CaptureSchema::addIsArchivedColumn,
        "ALTER TABLE \"captures\" ADD COLUMN \"isArchived\" BOOLEAN NOT NULL DEFAULT 0");
    EXPECT_EQ(CaptureSchema::createCapturedAtIndex,
        "CREATE INDEX \"captures_on_capturedAt\" ON \"captures\"(\"capturedAt\")");

    std::string_view triggers = CaptureSchema::createFullTextTriggers;
    // The trigger text is pinned by its size, its 13 line feeds and the lack of a final line feed,
    // rather than in full.
    EXPECT_EQ(triggers.size(), 712u);
    EXPECT_EQ(std::count(triggers.begin(), triggers.end(), '\n'), 13);
    EXPECT_NE(triggers.back(), '\n');
}

TEST(SchemaTextTest, MigrationsRunInOrder)
{
    std::vector<std::string_view> identifiers;
    for (const auto& migration : CaptureSchema::migrations())
        identifiers.push_back(migration.identifier);
    // migrations() must list v1, v2, v3 in this order; the tests below rely on v2 adding
    // isArchived and v3 adding the capturedAt index.
    EXPECT_EQ(identifiers, (std::vector<std::string_view>{"v1", "v2", "v3"}));
}

class OpenTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder, and the path is only named here, not created.
    fs::path databasePath() const { return m_folder / "captures.sqlite"; }
    TemporaryDirectory m_folder;
};

TEST_F(OpenTest, NewFileIsPrivateInWALModeWithTheFullSchema)
{
    DatabaseManager store(databasePath().string());

    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path file = databasePath().string() + suffix;
        ASSERT_TRUE(fs::exists(file)) << suffix;
        // Where files carry no owner/group/others bits, private is the
        // user's own folder's business.
        if (filesHavePermissionBits()) {
            EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
                << suffix;
        }
    }
    // Expected while the store is still open: its writes at open sit in a non-empty -wal file.
    EXPECT_GT(fs::file_size(databasePath().string() + "-wal"), 0u);

    auto connection = openPlainConnection(databasePath());
    EXPECT_EQ(queryText(*connection, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(appliedMigrations(*connection), (std::vector<std::string>{"v1", "v2", "v3"}));

    // For example, "...\"aiSummary\" TEXT)" loses its ")" and gains ", \"isArchived\" BOOLEAN NOT
    // NULL DEFAULT 0)", the form an ALTER TABLE ADD COLUMN leaves in sqlite_master.
    std::string expectedTable(expectedCapturesTable.substr(0, expectedCapturesTable.size() - 1));
    expectedTable += ", \"isArchived\" BOOLEAN NOT NULL DEFAULT 0)";
    EXPECT_EQ(schemaObjectSQL(*connection, "captures"), expectedTable);
    EXPECT_EQ(schemaObjectSQL(*connection, "captures_fts"), CaptureSchema::createFullTextTable);
    EXPECT_EQ(schemaObjectSQL(*connection, "captures_on_capturedAt"), CaptureSchema::createCapturedAtIndex);
    for (const char* trigger : {"captures_ai", "captures_ad", "captures_au"}) {
        std::string sql = schemaObjectSQL(*connection, trigger);
        // Each trigger's stored sql must occur somewhere in the multi-statement trigger text,
        // which shows it came from that text unchanged.
        EXPECT_NE(std::string(CaptureSchema::createFullTextTriggers).find(sql), std::string::npos) << sql;
    }

    std::vector<std::string> columns;
    // Columns "notnull" is 0 or 1, and dflt_value is NULL for all but isArchived. The NULL reads
    // as empty text, which is why most expected entries end in a space.
    auto info = connection->prepare("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('captures')");
    while (info.step())
        columns.push_back(info.columnText(0) + " " + info.columnText(1) + " " + info.columnText(2) + " " + info.columnText(3));
    EXPECT_EQ(columns,
        (std::vector<std::string>{"id INTEGER 0 ", "capturedAt DATETIME 1 ", "displayID INTEGER 1 ",
            "imagePath TEXT 1 ", "appName TEXT 0 ", "appBundle TEXT 0 ", "ocrText TEXT 0 ", "aiSummary TEXT 0 ",
            "isArchived BOOLEAN 1 0"}));
}

TEST_F(OpenTest, ReopeningChangesNothing)
{
    { DatabaseManager store(databasePath().string()); }
    std::vector<std::string> before;
    {
        auto connection = openPlainConnection(databasePath());
        before = schemaOf(*connection);
    }
    DatabaseManager store(databasePath().string());
    auto connection = openPlainConnection(databasePath());
    EXPECT_EQ(schemaOf(*connection), before);
    EXPECT_EQ(appliedMigrations(*connection), (std::vector<std::string>{"v1", "v2", "v3"}));
}

TEST_F(OpenTest, FileWithOnlyV1GainsIsArchivedAndTheIndex)
{
    {
        // Builds a file as one holding only v1 would look, with one row, so the open must apply v2
        // and v3 to it.
        auto connection = openPlainConnection(databasePath());
        connection->execute(std::string(CaptureSchema::createMigrationsTable));
        connection->execute(CaptureSchema::createCapturesTable());
        connection->execute(std::string(CaptureSchema::createFullTextTable));
        connection->execute(std::string(CaptureSchema::createFullTextTriggers));
        connection->execute("INSERT INTO applied_migrations VALUES ('v1')");
        connection->execute("INSERT INTO captures (capturedAt, displayID, imagePath, ocrText) "
                            "VALUES ('2024-03-05 10:00:00.000', 1, 'old.jpg', 'older words')");
    }
    DatabaseManager store(databasePath().string());
    // The row is found through full-text search, so the v1 triggers filled captures_fts. The new
    // column reads as its default, false.
    auto captures = store.search("older");
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_FALSE(captures[0].isArchived);

    auto connection = openPlainConnection(databasePath());
    EXPECT_EQ(appliedMigrations(*connection), (std::vector<std::string>{"v1", "v2", "v3"}));
}

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as raw bytes, for exact comparison.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct LaterVersionRun {
    const char* name;
    // The later version was killed: its changes are still in the "-wal" file.
    bool killed;
};

void PrintTo(const LaterVersionRun& run, std::ostream* out)
{
    *out << run.name;
}

// Gives each run OpenTest's fresh folder and a LaterVersionRun parameter.
class LaterVersionTest : public OpenTest, public ::testing::WithParamInterface<LaterVersionRun> { };

// A later version recorded a migration of its own and renamed a column:
// this version would fail every insert, so it refuses the file, says why,
// and writes nothing to it, not even when it closes.
TEST_P(LaterVersionTest, IsRefusedAndLeftUntouched)
{
    {
        // This version makes the file first, with one row, so the later version's changes are made
        // on a real store.
        DatabaseManager store(databasePath().string());
        Capture capture = makeCapture("2026-03-05T09:30:15.000Z", "kept");
        store.insert(capture);
    }
    {
        auto later = openPlainConnection(databasePath());
        if (GetParam().killed)
            later->leaveSideFilesOnClose();
        later->execute("INSERT INTO applied_migrations VALUES ('v4')");
        later->execute("ALTER TABLE captures RENAME COLUMN appName TO applicationName");
    }
    const fs::path wal = databasePath().string() + "-wal";
    // Holds both ways: after a clean close there is no non-empty -wal file, and after a kill there
    // is.
    ASSERT_EQ(fs::exists(wal) && fs::file_size(wal) > 0, GetParam().killed);
    // Two days back, as the file system keeps it (to the second, on some),
    // so that any write would show.
    fs::last_write_time(databasePath(), fs::file_time_type::clock::now() - std::chrono::hours(48));
    const auto time = fs::last_write_time(databasePath());
    const std::string bytes = bytesOf(databasePath());
    const std::string walBytes = GetParam().killed ? bytesOf(wal) : "";

    // Two attempts, so a refused open must leave nothing behind that changes how the next open
    // ends.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            DatabaseManager store(databasePath().string());
            ADD_FAILURE() << "opened";
        } catch (const LaterVersionStoreError& error) {
            EXPECT_NE(std::string(error.what()).find("later version"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("\"v4\""), std::string::npos) << error.what();
        }
    }
    // The refusal must close every descriptor on the file, not just throw.
    EXPECT_EQ(descriptorsOpenOn(databasePath()), 0);
    EXPECT_EQ(fs::last_write_time(databasePath()), time);
    // Compared whole, not shown: a database file is mostly zeros.
    EXPECT_TRUE(bytesOf(databasePath()) == bytes) << "the database file was written to";
    EXPECT_TRUE((GetParam().killed ? bytesOf(wal) : "") == walBytes) << "the -wal file was written to";
}

INSTANTIATE_TEST_SUITE_P(Runs, LaterVersionTest,
    ::testing::Values(LaterVersionRun{"AfterACleanEnd", false}, LaterVersionRun{"AfterAKill", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A captures table already there, with no v1 recorded. v1's CREATE TABLE fails with "already
// exists", and the whole migration is rolled back.
TEST_F(OpenTest, ExistingCapturesTableWithoutV1FailsAndIsRolledBack)
{
    {
        auto connection = openPlainConnection(databasePath());
        connection->execute("CREATE TABLE captures (x)");
    }
    try {
        DatabaseManager store(databasePath().string());
        FAIL() << "opened";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_ERROR);
        EXPECT_NE(std::string(error.what()).find("already exists"), std::string::npos) << error.what();
    }
    EXPECT_EQ(descriptorsOpenOn(databasePath()), 0);
    auto connection = openPlainConnection(databasePath());
    EXPECT_TRUE(appliedMigrations(*connection).empty());
    // In LIKE, "_" matches any one character, so this counts every object whose name is "captures"
    // followed by at least one character, such as captures_fts and its triggers, but not captures
    // itself.
    EXPECT_EQ(queryInteger(*connection, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'captures_%'"), 0);
}

TEST_F(OpenTest, AMigrationThatFailsKeepsTheOnesBeforeItApplied)
{
    {
        auto connection = openPlainConnection(databasePath());
        connection->execute(std::string(CaptureSchema::createMigrationsTable));
        connection->execute(CaptureSchema::createCapturesTable());
        connection->execute(std::string(CaptureSchema::createFullTextTable));
        connection->execute(std::string(CaptureSchema::createFullTextTriggers));
        // v1 is recorded by hand, so the open starts at v2.
        connection->execute("INSERT INTO applied_migrations VALUES ('v1')");
        // What "v3" creates, made by somebody else: "v3" cannot run.
        connection->execute(std::string(CaptureSchema::createCapturedAtIndex));
    }
    EXPECT_EQ(expectOpenFails(databasePath()), SQLITE_ERROR);
    EXPECT_EQ(descriptorsOpenOn(databasePath()), 0);
    auto connection = openPlainConnection(databasePath());
    // v2 stays committed after v3 fails, so each migration is applied and recorded on its own.
    EXPECT_EQ(appliedMigrations(*connection), (std::vector<std::string>{"v1", "v2"}));
    EXPECT_EQ(queryInteger(*connection,
                  "SELECT count(*) FROM pragma_table_info('captures') WHERE name = 'isArchived'"),
        1);
}

TEST_F(OpenTest, FilesThatAreNoDatabaseFailAndLeaveNothingOpen)
{
    // An 8-byte PNG signature followed by 8192 filler bytes; the other content is 5000 'a' bytes.
    // Both are large enough to be read as a database header, and both must fail with
    // SQLITE_NOTADB.
    std::string png = "\x89PNG\r\n\x1a\n";
    png.append(8192, '\x42');
    for (const auto& contents : {std::string(5000, 'a'), png}) {
        writeFile(databasePath(), contents);
        EXPECT_EQ(expectOpenFails(databasePath()), SQLITE_NOTADB);
        EXPECT_EQ(descriptorsOpenOn(databasePath()), 0);
    }
}

TEST_F(OpenTest, ZeroByteFileBecomesAnEmptyDatabase)
{
    // SQLite treats a zero-byte file as a new database, so the open applies every migration to it.
    writeFile(databasePath(), "");
    DatabaseManager store(databasePath().string());
    EXPECT_TRUE(store.fetchRecent(10).empty());
    auto connection = openPlainConnection(databasePath());
    EXPECT_EQ(appliedMigrations(*connection), (std::vector<std::string>{"v1", "v2", "v3"}));
}

TEST_F(OpenTest, MissingFolderCannotBeOpened)
{
    // The store does not create the missing parent folder, so the open fails with SQLITE_CANTOPEN.
    EXPECT_EQ(expectOpenFails(m_folder / "missing" / "captures.sqlite"), SQLITE_CANTOPEN);
}

TEST_F(OpenTest, AStoreThatCannotUseWALFailsWithItsOwnMessage)
{
    try {
        // An in-memory database cannot be put in WAL mode, so the store throws its own message
        // with the path and extended code SQLITE_ERROR.
        DatabaseManager store(std::string(":memory:"));
        FAIL() << "opened";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.extendedCode(), SQLITE_ERROR);
        EXPECT_STREQ(error.what(), "could not activate WAL Mode at path: :memory:");
    }
}

TEST_F(OpenTest, ExistingFileKeepsItsPermissions)
{
    if (!filesHavePermissionBits())
        GTEST_SKIP() << "files here carry no owner/group/others permission bits";
    { DatabaseManager store(databasePath().string()); }
    // 0640 is set after creation; reopening must leave it, so the owner-only mode seen above
    // applies to new files only.
    fs::permissions(databasePath(), fs::perms(0640));
    DatabaseManager store(databasePath().string());
    EXPECT_EQ(fs::status(databasePath()).permissions(), fs::perms(0640));
}

} // namespace
} // namespace kastorel::testing
