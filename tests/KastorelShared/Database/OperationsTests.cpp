// The six operations on a file store and on the in-memory store: what
// they return, what they leave in the database, and the statements and
// transactions that SQLite receives for them.
#include "Database/CaptureRow.h"
#include "Database/DatabaseError.h"
#include "Models/StoredTime.h"
#include "StoreTestSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <numeric>
#include <random>
#include <set>

namespace kastorel::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the store handed SQLite: without the statements that triggers run
// ("-- ..." markers) and that FTS5 runs on its own shadow tables.
std::vector<std::string> storeStatements(std::vector<std::string> statements)
{
    // Drops a statement that begins with "--" (rfind at position 0 is a prefix test) or names a
    // 'main'. table anywhere, leaving only what the store itself prepared.
    std::erase_if(statements, [](const std::string& sql) {
        return sql.rfind("--", 0) == 0 || sql.find("'main'.") != std::string::npos;
    });
    return statements;
}

using OperationsTest = StoreTest;

TEST_P(OperationsTest, InsertGivesTheRecordItsRowAndReadsBackAsWritten)
{
    // 600 µs past a whole millisecond, and the largest 32-bit display number; the reads below show
    // the extra microseconds are dropped, not rounded: .999 plus 0.6 ms reads back as .999, not
    // 10.000.
    Capture bare(storedTime("2024-03-05 14:07:09.999") + 600us, 4294967295u, "captures/a.jpg", false);
    m_store->insert(bare);
    ASSERT_TRUE(bare.id);

    // ocrText is an empty string, not absent, and reads back as an empty string.
    Capture full(std::nullopt, storedTime("2024-03-05 14:08:00.000"), 2, "captures/b.jpg", "Name",
        "editor", "", "summary", true);
    m_store->insert(full);
    ASSERT_TRUE(full.id);
    EXPECT_GT(*full.id, *bare.id);

    auto captures = m_store->fetchRecent(10);
    ASSERT_EQ(captures.size(), 2u);
    // Newest first, so the 14:08 record comes before the 14:07 one.
    const Capture& readFull = captures[0];
    EXPECT_EQ(readFull.id, full.id);
    EXPECT_EQ(readFull.capturedAt, full.capturedAt);
    EXPECT_EQ(readFull.displayID, 2u);
    EXPECT_EQ(readFull.imagePath, "captures/b.jpg");
    EXPECT_EQ(readFull.appName, "Name");
    EXPECT_EQ(readFull.appBundle, "editor");
    EXPECT_EQ(readFull.ocrText, "");
    EXPECT_EQ(readFull.aiSummary, "summary");
    EXPECT_TRUE(readFull.isArchived);

    const Capture& readBare = captures[1];
    EXPECT_EQ(readBare.id, bare.id);
    EXPECT_EQ(StoredTime::format(readBare.capturedAt), "2024-03-05 14:07:09.999");
    EXPECT_EQ(readBare.capturedAt, storedTime("2024-03-05 14:07:09.999"));
    EXPECT_EQ(readBare.displayID, 4294967295u);
    // Columns never set read back as absent, not as empty strings.
    EXPECT_FALSE(readBare.appName || readBare.appBundle || readBare.ocrText || readBare.aiSummary);
    EXPECT_FALSE(readBare.isArchived);
}

TEST_P(OperationsTest, InsertingARecordAgainFailsAndStoresNothing)
{
    Capture capture = makeCapture("2024-03-05 10:00:00", "words");
    m_store->insert(capture);
    auto id = capture.id;
    try {
        // The capture now carries its id, so the second insert reuses it and hits the primary key;
        // neither the rows nor the search index gain an entry.
        m_store->insert(capture);
        FAIL() << "inserted twice";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    EXPECT_EQ(capture.id, id);
    // -1 asks for no limit; it reaches SQLite as LIMIT -1.
    EXPECT_EQ(m_store->fetchRecent(-1).size(), 1u);
    EXPECT_EQ(m_store->search("words").size(), 1u);
}

TEST_P(OperationsTest, IdsGrowEvenAfterTheHighestRowIsDeleted)
{
    Capture first = makeCapture("2024-03-05 10:00:00");
    Capture second = makeCapture("2024-03-05 10:00:10");
    m_store->insert(first);
    m_store->insert(second);
    // A cutoff of 0 seconds deletes every row older than now, here both.
    m_store->deleteOlderThan(0);
    ASSERT_TRUE(m_store->fetchRecent(-1).empty());
    Capture third = makeCapture("2024-03-05 10:00:20");
    m_store->insert(third);
    // The id after the highest deleted one is not reused.
    EXPECT_GT(*third.id, *second.id);
}

TEST_P(OperationsTest, SearchMatchesSubstringsOfEveryWordInEitherColumnNewestFirst)
{
    Capture invoice = makeCapture("2024-03-05 10:00:00", "Invoice for March");
    Capture split = makeCapture("2024-03-05 11:00:00", "quarterly report");
    split.aiSummary = "budget meeting";
    Capture newer = makeCapture("2024-03-05 12:00:00", "another invoice, marked");
    Capture graded = makeCapture("2024-03-05 13:00:00", "B grade in physics");
    for (Capture* capture : {&invoice, &split, &newer, &graded})
        m_store->insert(*capture);

    struct Case {
        std::string query;
        std::vector<std::int64_t> ids;
    };
    // "VOICE MAR" matches substrings without regard to case, every word required, "mar" hitting
    // both "March" and "marked"; no text holds "mars"; "report budget" and "quarterly meeting"
    // take one word from ocrText and one from aiSummary; "(march)" loses its brackets; a NUL byte
    // splits words as a space does.
    for (const auto& [query, ids] : std::vector<Case>{
             {"VOICE MAR", {*newer.id, *invoice.id}},
             {"voice mars", {}},
             // A word of one or two characters gives the trigram tokenizer
             // nothing to look up: alone it matches no row, and beside a
             // longer word SQLite leaves it out, so the longer word decides
             // (whether or not a row holds the short one).
             {"A+", {}},
             {"A+ grade", {*graded.id}},
             {"report budget", {*split.id}},
             {"quarterly meeting", {*split.id}},
             {"(march)", {*invoice.id}},
             {"   ", {}},
             {std::string("VOICE\0MAR", 9), {*newer.id, *invoice.id}},
         }) {
        // Compared in order, so newest-first is checked as well as the set.
        EXPECT_EQ(idsOf(m_store->search(query)), ids) << query;
    }
}

TEST_P(OperationsTest, SearchOfNoUsableWordNeverTouchesTheDatabase)
{
    // Spaces, a tab and punctuation leave no word, so search returns empty without sending SQLite
    // a single statement.
    StatementRecorder recorder(*m_store);
    EXPECT_TRUE(m_store->search(" (*) \t").empty());
    EXPECT_TRUE(recorder.statements().empty());
}

TEST_P(OperationsTest, FetchRecentReturnsTheLatestFirst)
{
    EXPECT_TRUE(m_store->fetchRecent(100).empty());
    // Inserted out of time order, so that the id order is not the answer.
    std::vector<int> order(250);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    Timestamp base = storedTime("2024-03-05 00:00:00");
    for (int i : order) {
        Capture capture(base + std::chrono::seconds(10 * i), 1, "captures/" + std::to_string(i) + ".jpg", false);
        m_store->insert(capture);
    }
    auto recent = m_store->fetchRecent(100);
    ASSERT_EQ(recent.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(recent[i].capturedAt, base + std::chrono::seconds(10 * (249 - i)));
    // 0 gives no rows and -1 all 250.
    EXPECT_TRUE(m_store->fetchRecent(0).empty());
    EXPECT_EQ(m_store->fetchRecent(-1).size(), 250u);
}

TEST_P(OperationsTest, DeleteOlderThanRemovesOnlyOlderRowsAndTheirIndexEntries)
{
    TemporaryDirectory images;
    std::ofstream(images / "old.jpg") << "jpeg";
    // A real file backs the old record's image: deleting the row must leave it on disk.
    Capture old = makeCapture(timeAgo(2h), "forgotten words", (images / "old.jpg").string());
    Capture young = makeCapture(timeAgo(30min), "forgotten but kept");
    // An hour ahead: no cutoff in this test reaches it.
    Capture future = makeCapture(StoredTime::format(currentTimestamp() + 1h), "from the future");
    for (Capture* capture : {&old, &young, &future})
        m_store->insert(*capture);

    // Cutoff one hour back: the 2-hour-old row goes with its index entry, the 30-minute-old one
    // stays.
    m_store->deleteOlderThan(3600);
    EXPECT_EQ(idsOf(m_store->search("forgotten")), std::vector<std::int64_t>{*young.id});
    EXPECT_TRUE(fs::exists(images / "old.jpg"));

    // Cutoff now: the 30-minute-old row goes too, so search no longer finds "kept".
    m_store->deleteOlderThan(0);
    EXPECT_EQ(idsOf(m_store->fetchRecent(-1)), std::vector<std::int64_t>{*future.id});
    EXPECT_TRUE(m_store->search("kept").empty());
}

TEST_P(OperationsTest, DeleteOlderThanACutoffBeyondTheStoredYearsDeletesEverythingOrNothing)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double largest = std::numeric_limits<double>::max();
    // About 9500 years: beyond the years 0000 to 9999 whatever today is.
    constexpr double millennia = 3e11;
    struct Case {
        double seconds;
        bool deletesEverything;
    };
    // A negative number of seconds puts the cutoff after now, a positive one before; beyond 3e11 s
    // either way it lies outside the years 0000 to 9999, so every row is older or none is, and the
    // infinities and the largest double must give the same outcome.
    for (const auto& [seconds, deletesEverything] : std::vector<Case>{
             {-millennia, true}, {-1e300, true}, {-largest, true}, {-infinity, true},
             {millennia, false}, {1e300, false}, {largest, false}, {infinity, false},
         }) {
        // Each case adds three fresh rows and checks only those, since rows kept by an earlier
        // non-deleting case are still present.
        std::vector<std::int64_t> inserted;
        // The earliest time the stored form holds, one near now, and one at the far end of 9999.
        for (std::string time : {std::string("0000-01-01 00:00:00.000"), timeAgo(1h),
                 std::string("9999-12-31 23:59:59.998")}) {
            Capture capture = makeCapture(time);
            m_store->insert(capture);
            inserted.push_back(*capture.id);
        }
        m_store->deleteOlderThan(seconds);
        std::set<std::int64_t> left;
        for (auto id : idsOf(m_store->fetchRecent(-1)))
            left.insert(id);
        for (auto id : inserted)
            EXPECT_EQ(left.contains(id), !deletesEverything) << "row " << id << " after " << seconds;
    }
}

TEST_P(OperationsTest, DeleteOlderThanNamesTheImagesOfTheDeletedCapturesOnly)
{
    struct Row {
        const char* path;
        std::chrono::minutes age;
        bool archived;
    };
    // A path is named only when its row goes, is not archived and no remaining row uses it: 1_1
    // and 2_1 qualify, 2_1 once though two rows go; the archived path, 3_1 (still used at 10
    // minutes) and 4_1 do not.
    const Row rows[] = {
        {"captures/2026/03/05/1_1.jpg", 120min, false},
        {"captures/2026/03/05/2_1.jpg", 120min, false},
        {"captures/2026/03/05/2_1.jpg", 90min, false}, // the same file twice: named once
        {"/archive/screenshots/old.png", 120min, true}, // imported: its file is not ours
        {"captures/2026/03/05/3_1.jpg", 120min, false}, // still named by the young row below
        {"captures/2026/03/05/3_1.jpg", 10min, false},
        {"captures/2026/03/05/4_1.jpg", 10min, false},
    };
    for (const auto& row : rows) {
        Capture capture = makeCapture(timeAgo(row.age), std::nullopt, row.path);
        capture.isArchived = row.archived;
        m_store->insert(capture);
    }
    auto deleted = m_store->deleteOlderThan(3600);
    // Sorted so the check does not depend on the order the paths come back in.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"captures/2026/03/05/1_1.jpg", "captures/2026/03/05/2_1.jpg"}));
    // The two 10-minute rows remain.
    EXPECT_EQ(m_store->fetchRecent(-1).size(), 2u);
    // Nothing is left older than an hour, so a second delete names nothing.
    EXPECT_TRUE(m_store->deleteOlderThan(3600).empty());
}

TEST_P(OperationsTest, FetchImagePathsCollapsesEqualPaths)
{
    EXPECT_TRUE(m_store->fetchImagePaths().empty());
    for (const char* path : {"captures/a.jpg", "captures/b.jpg", "captures/a.jpg"}) {
        Capture capture = makeCapture("2024-03-05 10:00:00", std::nullopt, path);
        m_store->insert(capture);
    }
    // Three inserts, two distinct paths.
    EXPECT_EQ(m_store->fetchImagePaths(), (std::set<std::string>{"captures/a.jpg", "captures/b.jpg"}));
}

TEST_P(OperationsTest, SQLiteReceivesTheStatementsInTheirTransactions)
{
    m_store->fetchImagePaths(); // opens a read connection before recording
    StatementRecorder recorder(*m_store);
    std::vector<std::string> readBegin = {"BEGIN DEFERRED TRANSACTION"};
    std::vector<std::string> readEnd = {"COMMIT TRANSACTION"};
    if (!onFile()) {
        readBegin.insert(readBegin.begin(), "PRAGMA query_only = 1");
        readEnd.push_back("PRAGMA query_only = 0");
    }
    auto readOf = [&](const std::string& sql) {
        std::vector<std::string> expected = readBegin;
        expected.push_back(sql);
        expected.insert(expected.end(), readEnd.begin(), readEnd.end());
        return expected;
    };
    // Every write runs between BEGIN IMMEDIATE and COMMIT.
    auto writeOf = [](const std::string& sql) {
        return std::vector<std::string>{"BEGIN IMMEDIATE TRANSACTION", sql, "COMMIT TRANSACTION"};
    };

    Capture capture = makeCapture("2024-03-05 10:00:00", "words");
    m_store->insert(capture);
    // The insert names the id column too, with nine placeholders.
    EXPECT_EQ(storeStatements(recorder.statements()),
        writeOf("INSERT INTO \"captures\" (\"id\", \"capturedAt\", \"displayID\", \"imagePath\", \"appName\", "
                "\"appBundle\", \"ocrText\", \"aiSummary\", \"isArchived\") VALUES (?,?,?,?,?,?,?,?,?)"));

    recorder.clear();
    EXPECT_THROW(m_store->insert(capture), DatabaseError);
    // Takes the failing statement as recorded and checks only its frame: BEGIN IMMEDIATE before it
    // and ROLLBACK instead of COMMIT after; at(1) throws if fewer than two statements were
    // recorded.
    auto failed = writeOf(storeStatements(recorder.statements()).at(1));
    failed.back() = "ROLLBACK TRANSACTION";
    EXPECT_EQ(storeStatements(recorder.statements()), failed);

    recorder.clear();
    m_store->search("words");
    // One statement with the FTS match as a subquery, so no list of ids is bound.
    EXPECT_EQ(storeStatements(recorder.statements()),
        readOf("SELECT * FROM \"captures\" WHERE \"id\" IN (SELECT rowid FROM captures_fts WHERE captures_fts "
               "MATCH ?)"));

    recorder.clear();
    m_store->fetchRecent(100);
    // The limit is written into the SQL text, not bound.
    EXPECT_EQ(storeStatements(recorder.statements()), readOf("SELECT * FROM \"captures\" ORDER BY \"capturedAt\" DESC LIMIT 100"));

    recorder.clear();
    m_store->fetchRecent(-1);
    EXPECT_EQ(storeStatements(recorder.statements()), readOf("SELECT * FROM \"captures\" ORDER BY \"capturedAt\" DESC LIMIT -1"));

    recorder.clear();
    m_store->fetchImagePaths();
    EXPECT_EQ(storeStatements(recorder.statements()), readOf("SELECT imagePath FROM captures"));

    recorder.clear();
    // ?1 appears twice in the SELECT, so the cutoff is bound once for both uses; NOT IN keeps
    // paths still used by rows at or after the cutoff.
    m_store->deleteOlderThan(60);
    // The image paths of the rows to go are read in the delete's own write.
    EXPECT_EQ(storeStatements(recorder.statements()),
        (std::vector<std::string>{"BEGIN IMMEDIATE TRANSACTION",
            "SELECT DISTINCT \"imagePath\" FROM \"captures\" WHERE \"capturedAt\" < ?1 AND \"isArchived\" = 0 "
            "AND \"imagePath\" NOT IN (SELECT \"imagePath\" FROM \"captures\" WHERE NOT (\"capturedAt\" < ?1))",
            "DELETE FROM \"captures\" WHERE \"capturedAt\" < ?", "COMMIT TRANSACTION"}));

}

TEST_P(OperationsTest, TotalDiskSizeAddsEveryFileAtEveryDepth)
{
    // A missing folder counts as 0 rather than failing.
    EXPECT_EQ(m_store->totalDiskSize(m_folder / "missing"), 0);
    TemporaryDirectory folder;
    fs::create_directories(folder / "sub" / ".hidden");
    std::ofstream(folder / "a.bin") << std::string(1000, 'a');
    std::ofstream(folder / "sub" / ".hidden" / ".b.bin") << std::string(24, 'b');
    // Hidden names and nested folders count: 1000 + 24 = 1024.
    EXPECT_EQ(m_store->totalDiskSize(folder.path()), 1024);
    TemporaryDirectory empty;
    EXPECT_EQ(m_store->totalDiskSize(empty.path()), 0);
}

// Every test above runs against both the file and the in-memory store, named by PrintToString of
// the kind.
INSTANTIATE_TEST_SUITE_P(Stores, OperationsTest, ::testing::Values(StoreKind::File, StoreKind::Memory),
    [](const auto& info) { return PrintToString(info.param); });

// Rows that another writer left in the file.
class FileContentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store makes the file first; the plain connection then writes rows past the store.
        m_store = std::make_unique<DatabaseManager>(databasePath().string());
        m_connection = openPlainConnection(databasePath());
    }
    fs::path databasePath() const { return m_folder / "captures.sqlite"; }

    TemporaryDirectory m_folder;
    std::unique_ptr<DatabaseManager> m_store;
    std::unique_ptr<SQLiteConnection> m_connection;
};

TEST_F(FileContentsTest, ARowThatIsNoCaptureFailsTheWholeRead)
{
    Capture good = makeCapture("2024-03-05 10:00:00", "shared word");
    m_store->insert(good);
    // '14:07' is not a full stored time, so this row cannot become a Capture.
    m_connection->execute("INSERT INTO captures (capturedAt, displayID, imagePath, ocrText) "
                          "VALUES ('14:07', 1, 'bad.jpg', 'shared word')");
    // Both reads throw rather than skip the bad row; fetchImagePaths reads only the path column
    // and still returns both.
    EXPECT_THROW(m_store->fetchRecent(100), CaptureRowError);
    EXPECT_THROW(m_store->search("shared"), CaptureRowError);
    EXPECT_EQ(m_store->fetchImagePaths().size(), 2u);
}

TEST_F(FileContentsTest, SearchGivesWhatTheIdListFormGivesBelowTheParameterLimit)
{
    // Seed 11 keeps the 300 rows the same each run.
    std::mt19937 random(11);
    const std::vector<std::string> words = {"alpha", "bravo", "charlie", "delta"};
    for (int i = 0; i < 300; ++i) {
        std::string text = words[random() % words.size()] + " " + words[random() % words.size()];
        // Coarse times, so that equal times come up too.
        Capture capture = makeCapture("2024-03-05 10:00:" + std::to_string(10 + random() % 40), text);
        m_store->insert(capture);
    }
    // Times that other writers may have left: SQLite orders numbers before
    // texts, and texts byte by byte.
    m_connection->execute("INSERT INTO captures (capturedAt, displayID, imagePath, ocrText) VALUES "
                          "(60, 1, 'a', 'alpha charlie'), (1709632800.5, 1, 'b', 'alpha bravo delta'), "
                          "('2024-03-05T10:00:30Z', 1, 'c', 'alpha'), ('2024-03-05', 1, 'd', 'bravo delta'), "
                          "('2024-03-06 00:00:00.000+01:00', 1, 'e', 'alpha charlie')");
    // "harl" lies inside "charlie", so a substring is tried too.
    for (std::string word : {"alpha", "bravo delta", "harl"}) {
        std::vector<std::int64_t> matched;
        // The id-list form: ask the index directly for matching rowids, using the store's own
        // sanitizeFTSQuery.
        auto match = m_connection->prepare("SELECT rowid FROM captures_fts WHERE captures_fts MATCH ?");
        auto expression = DatabaseManager::sanitizeFTSQuery(word);
        match.bind(1, std::string_view(*expression));
        while (match.step())
            matched.push_back(match.columnInt64(0));
        // Each word here occurs, so the IN list gets at least one id.
        ASSERT_FALSE(matched.empty());
        std::string sql = "SELECT * FROM \"captures\" WHERE \"id\" IN (";
        // One placeholder per match: three ids give "IN (?, ?, ?)".
        for (std::size_t i = 0; i < matched.size(); ++i)
            sql += i ? ", ?" : "?";
        auto byIds = m_connection->prepare(sql + ") ORDER BY \"capturedAt\" DESC");
        for (std::size_t i = 0; i < matched.size(); ++i)
            byIds.bind(static_cast<int>(i + 1), matched[i]);
        auto expected = readCaptures(byIds);

        auto found = m_store->search(word);
        ASSERT_EQ(found.size(), expected.size()) << word;
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i].capturedAt, expected[i].capturedAt) << word << " at " << i;
        auto sorted = [](std::vector<std::int64_t> ids) {
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        EXPECT_EQ(sorted(idsOf(found)), sorted(idsOf(expected))) << word;
    }
}

TEST_F(FileContentsTest, SearchFindsMoreRowsThanAStatementTakesParameters)
{
    // Passing -1 reads the limit without changing it.
    int limit = sqlite3_limit(m_connection->handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    // Ten more rows than one statement can bind, so no list of ids could hold them all.
    std::int64_t rows = std::int64_t{limit} + 10;
    // One statement: FTS5 flushes its index once, not once per row.
    m_connection->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
        + std::to_string(rows)
        + ") INSERT INTO captures (capturedAt, displayID, imagePath, ocrText) "
          "SELECT strftime('%Y-%m-%d %H:%M:%f', 1700000000 + i * 10, 'unixepoch'), 1, 'c/' || i, 'the ' || i "
          "FROM n");
    auto found = m_store->search("the");
    ASSERT_EQ(static_cast<std::int64_t>(found.size()), rows);
    // Row i is 10·i seconds after the start, so the last row made is the newest and comes first,
    // and row 1 last.
    EXPECT_EQ(found.front().ocrText, "the " + std::to_string(rows));
    EXPECT_EQ(found.back().ocrText, "the 1");
}

} // namespace
} // namespace kastorel::testing
