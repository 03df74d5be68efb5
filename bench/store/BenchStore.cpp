// The capture store at 100k rows of realistic OCR text, each operation
// beside the same statement run through the bare SQLite C API in the same
// run, so that the ratio shows what our layer costs; and a cleanup of 200k
// rows, with the size of the "-wal" file it leaves beside the size that the
// same delete leaves without the store's limit on it.
//
// The stores are generated once into build/bench-data (or
// $KASTOREL_BENCH_DATA) and kept; each run works on copies of them, since
// the insert and delete benchmarks change them.
#include "Database/DatabaseManager.h"
#include "Database/SQLiteConnection.h"
#include "Database/SQLiteTransaction.h"
#include "Models/StoredTime.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace kastorel;
namespace fs = std::filesystem;

namespace {

// Rows in the store that the fetch, search, insert and slice benchmarks share. Each timestamp
// holds two rows (displays 1 and 2), so the rows span 50,000 steps of captureSpacing. nextSliceAge
// relies on that span.
constexpr int storeRows = 100'000;
constexpr int cleanupRows = 200'000;
// fillStore always fills all 250 slots of a statement before it runs it, so the row counts must be
// multiples of 250: 100k takes 400 statements and 200k takes 800. With five parameters a row, one
// statement binds 1,250 parameters.
constexpr int rowsPerStatement = 250;
constexpr auto captureSpacing = std::chrono::seconds(10);

// Words with a skewed (Zipf-like) frequency: a few very common ones, a long
// tail of rare ones, as screen text has. Planted words give searches of
// known rarity.
class TextGenerator {
public:
    // Planted only by text(), at the odds it states. The common word is also the first entry of
    // the vocabulary, so it has rank 0, the heaviest weight.
    static constexpr const char* rareWord = "xylophonic";
    static constexpr const char* mediumWord = "quarterly";
    static constexpr const char* commonWord = "the";

    // The vocabulary is the 20 common words followed by random lowercase words of 3 to 11 letters,
    // up to 60,000 entries. m_cumulative holds running sums of 1/rank^1.07. Rank 1 adds 1 and rank
    // 2 adds about 0.476, so a uniform draw over the total lands on low ranks far more often. The
    // same seed always yields the same vocabulary and texts.
    explicit TextGenerator(unsigned seed) : m_random(seed)
    {
        const char* common[] = {"the", "and", "File", "Edit", "View", "of", "to", "in", "is", "for", "on",
            "with", "Save", "Open", "Window", "Help", "that", "it", "as", "at"};
        for (const char* word : common)
            m_words.emplace_back(word);
        std::uniform_int_distribution<int> length(3, 11);
        std::uniform_int_distribution<int> letter(0, 25);
        while (m_words.size() < 60'000) {
            std::string word;
            for (int i = length(m_random); i > 0; --i)
                word += static_cast<char>('a' + letter(m_random));
            m_words.push_back(std::move(word));
        }
        double total = 0;
        for (std::size_t rank = 0; rank < m_words.size(); ++rank) {
            total += 1.0 / std::pow(static_cast<double>(rank + 1), 1.07);
            m_cumulative.push_back(total);
        }
    }

    // Appends words until the text reaches a length drawn from 1024 to 4096, so it can overshoot
    // by one word and a separator. About one separator in twelve is a newline.
    std::string text()
    {
        std::size_t target = std::uniform_int_distribution<std::size_t>(1024, 4096)(m_random);
        std::string text;
        std::uniform_real_distribution<double> pick(0, m_cumulative.back());
        std::uniform_int_distribution<int> lineBreak(0, 11);
        while (text.size() < target) {
            // lower_bound finds the first running sum at or above the draw. The chance of each
            // rank is therefore its share of the total weight.
            auto rank = std::lower_bound(m_cumulative.begin(), m_cumulative.end(), pick(m_random)) - m_cumulative.begin();
            text += m_words[static_cast<std::size_t>(rank)];
            text += lineBreak(m_random) == 0 ? '\n' : ' ';
        }
        // About 1 row in 10000 holds the rare word, 1 in 100 the medium one.
        std::uniform_int_distribution<int> plant(0, 9999);
        // Draw 0 (1 in 10,000) plants the rare word and draws 1 to 99 plant the medium one. The
        // planted word follows the trailing separator, so it stands as its own token.
        int draw = plant(m_random);
        if (draw == 0)
            text += rareWord;
        else if (draw < 100)
            text += mediumWord;
        return text;
    }

private:
    std::mt19937 m_random;
    std::vector<std::string> m_words;
    std::vector<double> m_cumulative;
};

fs::path dataFolder()
{
    if (const char* folder = std::getenv("KASTOREL_BENCH_DATA"))
        return folder;
    // KASTOREL_SOURCE_DIR must be defined when this is compiled.
    return fs::path(KASTOREL_SOURCE_DIR) / "build" / "bench-data";
}

// Builds the 100k-row store: the schema through DatabaseManager, the rows
// through multi-row INSERTs (FTS5 flushes its index at every statement).
void fillStore(const fs::path& partial, int rows)
{
    // Opened without SQLITE_OPEN_CREATE, so the file and its schema must already exist.
    // copyGeneratedStore makes them first.
    SQLiteConnection connection(partial.string(), SQLITE_OPEN_READWRITE);
    connection.execute("PRAGMA journal_mode = WAL");
    connection.execute("PRAGMA synchronous = NORMAL");

    // appName and aiSummary are not set, and isArchived is the literal 0.
    std::string sql = "INSERT INTO \"captures\" (\"capturedAt\", \"displayID\", \"imagePath\", \"appBundle\", "
                      "\"ocrText\", \"isArchived\") VALUES ";
    for (int i = 0; i < rowsPerStatement; ++i)
        sql += i ? ",(?,?,?,?,?,0)" : "(?,?,?,?,?,0)";
    auto insert = connection.prepare(sql);

    TextGenerator generator(20240305);
    // The first timestamp is set back by half the row count in steps, so the newest pair lands one
    // step (10 s) before generation time. For 100k rows that is 500,000 s back, about 5.8 days.
    Timestamp first = currentTimestamp() - captureSpacing * (rows / 2);
    for (int row = 0; row < rows;) {
        // One immediate transaction per 250-row statement. The commit after each run keeps the
        // statement and its transaction the same size.
        SQLiteTransaction transaction(connection, TransactionKind::Immediate);
        for (int slot = 0; slot < rowsPerStatement; ++slot, ++row) {
            // Slot s uses parameters 5s+1 to 5s+5, so slot 3 binds 16 to 20.
            int column = slot * 5;
            insert.bind(column + 1, std::string_view(StoredTime::format(first + captureSpacing * (row / 2))));
            insert.bind(column + 2, std::int64_t{row % 2 + 1});
            insert.bind(column + 3, std::string_view("captures/" + std::to_string(row) + ".jpg"));
            insert.bind(column + 4, std::string_view("editor"));
            insert.bind(column + 5, std::string_view(generator.text()));
        }
        insert.run();
        insert.reset();
        transaction.commit();
        // The row count grows by 250, so this prints every 40 statements.
        if (row % 10000 == 0)
            std::fprintf(stderr, "  generated %d rows\n", row);
    }
    // The optimize command merges the FTS5 index into one structure. The TRUNCATE checkpoint moves
    // the whole log into the main file. This matters because copyGeneratedStore copies only the
    // main file.
    connection.execute("INSERT INTO captures_fts(captures_fts) VALUES ('optimize')");
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

void removeWithSideFiles(const fs::path& database)
{
    // fs::remove returns false for a file that does not exist, so absent side files are no error.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(database.string() + suffix);
}

// A copy of the kept store of `rows` rows at `work`, the store generated
// first when there is none yet.
void copyGeneratedStore(int rows, const fs::path& work)
{
    // Named by thousands of rows: store-100k.sqlite and store-200k.sqlite.
    fs::path cached = dataFolder() / ("store-" + std::to_string(rows / 1000) + "k.sqlite");
    fs::create_directories(dataFolder());
    if (!fs::exists(cached)) {
        std::fprintf(stderr, "generating %s (once; kept for later runs)\n", cached.c_str());
        // Generation writes to .partial and renames only after fillStore returns. An interrupted
        // run therefore never leaves a file under the cached name, and its leftover partial is
        // removed next time.
        fs::path partial = cached.string() + ".partial";
        removeWithSideFiles(partial);
        { DatabaseManager schema(partial.string()); }
        fillStore(partial, rows);
        fs::rename(partial, cached);
    }
    // copy_file fails by default when the target exists. Removing the old work file also drops a
    // stale -wal that would otherwise be applied to the new copy.
    removeWithSideFiles(work);
    fs::copy_file(cached, work);
}

// One DatabaseManager and one bare connection on the same work copy, so both sides read identical
// rows. The insert and delete benchmarks change this file, and every benchmark that runs after
// them sees the changed rows.
struct BenchStore {
    fs::path workPath;
    std::unique_ptr<DatabaseManager> store;
    sqlite3* bare = nullptr;
    Timestamp oldest;
    // Shared by both insert benchmarks, which therefore draw different texts from one sequence.
    TextGenerator insertTexts{7};
    // Counts slices across both delete benchmarks. The bare side thus deletes slices 3 and 4 after
    // the store's 1 and 2, rather than repeating a delete with no rows left.
    int deletedSlices = 0;

    // Opened at first use, so that the cleanup alone needs no copy of it.
    static BenchStore& shared()
    {
        BenchStore& bench = instance();
        if (!bench.store)
            bench.open();
        return bench;
    }

    // Does nothing if no benchmark opened the store, so the work file is removed only when it was
    // made.
    static void closeShared()
    {
        BenchStore& bench = instance();
        if (bench.store)
            bench.close();
    }

    static BenchStore& instance()
    {
        static BenchStore bench;
        return bench;
    }

    void open()
    {
        workPath = dataFolder() / "work.sqlite";
        copyGeneratedStore(storeRows, workPath);
        store = std::make_unique<DatabaseManager>(workPath.string());
        // The file is already in WAL mode, which SQLite keeps in the file. The synchronous setting
        // is not kept in the file and is set per connection below.
        if (sqlite3_open_v2(workPath.c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_exec(bare, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        // The last row returned is taken as the oldest capture. The slice cutoffs are measured
        // from it.
        oldest = store->fetchRecent(-1).back().capturedAt; // also warms the page cache
    }

    void close()
    {
        sqlite3_close(bare);
        store.reset();
        removeWithSideFiles(workPath);
    }
};

// SQLITE_DONE and SQLITE_ROW count as success here, so step results can be checked too. Any other
// code prints the connection's message and aborts the run.
void check(int code, sqlite3* connection)
{
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(connection));
        std::abort();
    }
}

// The bare side reads what the store reads: every column, texts copied.
struct BareRow {
    // Filled by position from columns 0 to 8 of SELECT *, in this order.
    std::int64_t id;
    std::string capturedAt;
    std::int64_t displayID;
    std::string imagePath, appName, appBundle, ocrText, aiSummary;
    bool isArchived;
};

// A NULL column gives an empty string. The copy uses the byte count, so it is not cut at an
// embedded zero byte.
std::string textColumn(sqlite3_stmt* statement, int column)
{
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

// The deferred transaction makes all the steps read one snapshot under one read transaction. The
// reset leaves the statement ready for the next iteration's bindings.
std::vector<BareRow> bareRead(sqlite3* connection, sqlite3_stmt* statement)
{
    std::vector<BareRow> rows;
    check(sqlite3_exec(connection, "BEGIN DEFERRED TRANSACTION", nullptr, nullptr, nullptr), connection);
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        rows.push_back({sqlite3_column_int64(statement, 0), textColumn(statement, 1), sqlite3_column_int64(statement, 2),
            textColumn(statement, 3), textColumn(statement, 4), textColumn(statement, 5), textColumn(statement, 6),
            textColumn(statement, 7), sqlite3_column_int64(statement, 8) != 0});
    }
    check(code, connection);
    sqlite3_reset(statement);
    check(sqlite3_exec(connection, "COMMIT TRANSACTION", nullptr, nullptr, nullptr), connection);
    return rows;
}

// Goes through shared(), so the first bare preparation also opens the store.
sqlite3_stmt* prepareBare(const std::string& sql)
{
    sqlite3* connection = BenchStore::shared().bare;
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v3(connection, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr), connection);
    return statement;
}

// Indexed by the benchmark argument: 0 is rare, 1 is medium, 2 is common.
const char* searchWords[] = {TextGenerator::rareWord, TextGenerator::mediumWord, TextGenerator::commonWord};

void BM_Search_Store(benchmark::State& state)
{
    const char* word = searchWords[state.range(0)];
    DatabaseManager& store = *BenchStore::shared().store; // opened, the first time, before the clock runs
    std::size_t found = 0;
    for (auto _ : state)
        found = store.search(word).size();
    state.SetLabel(word);
    state.counters["rows"] = static_cast<double>(found);
}

// Finds the matching rowids through the FTS table, then reads the whole capture rows whose ids are
// among them.
constexpr const char* matchingRows
    = "SELECT * FROM \"captures\" WHERE \"id\" IN (SELECT rowid FROM captures_fts WHERE captures_fts MATCH ?)";

enum class SortBy { Memory, SQLite };

void searchBare(benchmark::State& state, SortBy sortBy)
{
    const char* word = searchWords[state.range(0)];
    // The match expression is built by the store's own sanitiser, so both sides search the same
    // query.
    auto expression = *DatabaseManager::sanitizeFTSQuery(word);
    std::string sql = matchingRows;
    if (sortBy == SortBy::SQLite)
        sql += " ORDER BY \"capturedAt\" DESC";
    sqlite3_stmt* statement = prepareBare(sql);
    std::size_t found = 0;
    for (auto _ : state) {
        sqlite3_bind_text(statement, 1, expression.c_str(), -1, SQLITE_TRANSIENT);
        auto rows = bareRead(BenchStore::shared().bare, statement);
        // The strings are compared as text, greater first, the order the SQLite variant asks for
        // with ORDER BY capturedAt DESC.
        if (sortBy == SortBy::Memory) {
            std::sort(rows.begin(), rows.end(),
                [](const BareRow& a, const BareRow& b) { return a.capturedAt > b.capturedAt; });
        }
        found = rows.size();
    }
    sqlite3_finalize(statement);
    state.SetLabel(word);
    state.counters["rows"] = static_cast<double>(found);
}

// The store's statement, and the newest-first order made in memory.
void BM_Search_BareSQLite(benchmark::State& state)
{
    searchBare(state, SortBy::Memory);
}

// The same rows ordered by SQLite, whose sorter carries the whole rows.
void BM_Search_BareSQLiteSortedBySQLite(benchmark::State& state)
{
    searchBare(state, SortBy::SQLite);
}

// The id-list form that the store replaced: ids first, then one parameter
// per id (it fails once the ids outnumber SQLite's parameter limit).
void BM_Search_BareSQLiteIdList(benchmark::State& state)
{
    const char* word = searchWords[state.range(0)];
    auto expression = *DatabaseManager::sanitizeFTSQuery(word);
    sqlite3* connection = BenchStore::shared().bare;
    sqlite3_stmt* match = prepareBare("SELECT rowid FROM captures_fts WHERE captures_fts MATCH ?");
    std::size_t found = 0;
    for (auto _ : state) {
        // This transaction spans only the match and the preparation. bareRead opens its own, so
        // the commit must come first.
        check(sqlite3_exec(connection, "BEGIN DEFERRED TRANSACTION", nullptr, nullptr, nullptr), connection);
        std::vector<std::int64_t> ids;
        sqlite3_bind_text(match, 1, expression.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(match) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(match, 0));
        sqlite3_reset(match);
        std::string sql = "SELECT * FROM \"captures\" WHERE \"id\" IN (";
        for (std::size_t i = 0; i < ids.size(); ++i)
            sql += i ? ", ?" : "?";
        sqlite3_stmt* rows = nullptr;
        // A new statement is prepared each iteration, since its parameter count follows the number
        // of ids, and it is finalised at the end of the same iteration.
        check(sqlite3_prepare_v2(connection, (sql + ") ORDER BY \"capturedAt\" DESC").c_str(), -1, &rows, nullptr),
            connection);
        for (std::size_t i = 0; i < ids.size(); ++i)
            sqlite3_bind_int64(rows, static_cast<int>(i + 1), ids[i]);
        check(sqlite3_exec(connection, "COMMIT TRANSACTION", nullptr, nullptr, nullptr), connection);
        found = bareRead(connection, rows).size();
        sqlite3_finalize(rows);
    }
    sqlite3_finalize(match);
    state.SetLabel(word);
    state.counters["rows"] = static_cast<double>(found);
}

void BM_FetchRecent100_Store(benchmark::State& state)
{
    DatabaseManager& store = *BenchStore::shared().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.fetchRecent(100));
}

// The table text is pasted into the SQL, which lets the NOT INDEXED variant share this code.
void fetchRecentBare(benchmark::State& state, const char* table)
{
    sqlite3_stmt* statement
        = prepareBare(std::string("SELECT * FROM ") + table + " ORDER BY \"capturedAt\" DESC LIMIT 100");
    for (auto _ : state)
        benchmark::DoNotOptimize(bareRead(BenchStore::shared().bare, statement));
    sqlite3_finalize(statement);
}

void BM_FetchRecent100_BareSQLite(benchmark::State& state)
{
    fetchRecentBare(state, "\"captures\"");
}

// The same read without the capturedAt index: the whole table is sorted.
void BM_FetchRecent100_BareSQLiteWithoutIndex(benchmark::State& state)
{
    fetchRecentBare(state, "\"captures\" NOT INDEXED");
}

void BM_Insert_Store(benchmark::State& state)
{
    auto& bench = BenchStore::shared();
    for (auto _ : state) {
        // Building the capture and its text is untimed, so only the store's insert is measured.
        state.PauseTiming();
        Capture capture(currentTimestamp(), 1, "captures/new.jpg", false);
        capture.appBundle = "editor";
        capture.ocrText = bench.insertTexts.text();
        state.ResumeTiming();
        bench.store->insert(capture);
    }
}

void BM_Insert_BareSQLite(benchmark::State& state)
{
    auto& bench = BenchStore::shared();
    sqlite3_stmt* insert = prepareBare(
        "INSERT INTO \"captures\" (\"id\", \"capturedAt\", \"displayID\", \"imagePath\", \"appName\", \"appBundle\", "
        "\"ocrText\", \"aiSummary\", \"isArchived\") VALUES (?,?,?,?,?,?,?,?,?)");
    // Begin and commit are prepared once and stepped, so no iteration parses SQL.
    sqlite3_stmt* begin = prepareBare("BEGIN IMMEDIATE TRANSACTION");
    sqlite3_stmt* commit = prepareBare("COMMIT TRANSACTION");
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = bench.insertTexts.text();
        std::string time = StoredTime::format(currentTimestamp());
        state.ResumeTiming();
        check(sqlite3_step(begin), bench.bare);
        sqlite3_reset(begin);
        // id, appName and aiSummary are bound NULL, and the text is bound with its length.
        sqlite3_bind_null(insert, 1);
        sqlite3_bind_text(insert, 2, time.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, 1);
        sqlite3_bind_text(insert, 4, "captures/new.jpg", -1, SQLITE_TRANSIENT);
        sqlite3_bind_null(insert, 5);
        sqlite3_bind_text(insert, 6, "editor", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_null(insert, 8);
        sqlite3_bind_int64(insert, 9, 0);
        check(sqlite3_step(insert), bench.bare);
        // Reading the new row's id stays in the timed work.
        benchmark::DoNotOptimize(sqlite3_last_insert_rowid(bench.bare));
        sqlite3_reset(insert);
        check(sqlite3_step(commit), bench.bare);
        sqlite3_reset(commit);
    }
    for (auto* statement : {insert, begin, commit})
        sqlite3_finalize(statement);
}

// Each iteration deletes the next thirtieth of the rows, oldest first: a
// day's captures when thirty days are kept.
double nextSliceAge()
{
    auto& bench = BenchStore::shared();
    // The span is 10 s × 50,000 = 500,000 s. Slice k's cutoff is the oldest capture plus k ×
    // 500,000 / 30 s, about k × 16,667 s. The function returns that cutoff's age in seconds from
    // now.
    auto span = std::chrono::duration<double>(captureSpacing * (storeRows / 2));
    Timestamp cutoff = bench.oldest
        + std::chrono::duration_cast<std::chrono::microseconds>(span * (++bench.deletedSlices) / 30.0);
    return std::chrono::duration<double>(currentTimestamp() - cutoff).count();
}

void BM_DeleteOneThirtieth_Store(benchmark::State& state)
{
    BenchStore::shared();
    for (auto _ : state) {
        state.PauseTiming();
        double age = nextSliceAge();
        state.ResumeTiming();
        BenchStore::shared().store->deleteOlderThan(age);
    }
}

void BM_DeleteOneThirtieth_BareSQLite(benchmark::State& state)
{
    auto& bench = BenchStore::shared();
    sqlite3_stmt* remove = prepareBare("DELETE FROM \"captures\" WHERE \"capturedAt\" < ?");
    for (auto _ : state) {
        state.PauseTiming();
        double age = nextSliceAge();
        state.ResumeTiming();
        // Turns the age back into a stored-time string. The DELETE compares capturedAt with it as
        // text.
        auto cutoff = StoredTime::format(
            currentTimestamp() - std::chrono::microseconds(static_cast<std::int64_t>(age * 1e6)));
        check(sqlite3_exec(bench.bare, "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr), bench.bare);
        sqlite3_bind_text(remove, 1, cutoff.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(remove), bench.bare);
        sqlite3_reset(remove);
        check(sqlite3_exec(bench.bare, "COMMIT TRANSACTION", nullptr, nullptr, nullptr), bench.bare);
    }
    sqlite3_finalize(remove);
}

// The "-wal" file's size after a cleanup of every row of the 200k store, by
// the store and, as the anchor, by the same DELETE on a bare connection in
// WAL mode with SQLite's defaults, as the store ran it before it limited
// its log.
struct CleanupFigures {
    // -1 means that benchmark has not run.
    double storeWalMB = -1;
    double bareWalMB = -1;
};

CleanupFigures& cleanupFigures()
{
    static CleanupFigures figures;
    return figures;
}

double walMegabytes(const fs::path& database)
{
    std::error_code error;
    auto size = fs::file_size(database.string() + "-wal", error);
    // A missing -wal reads as 0. Megabytes here are 10^6 bytes.
    return error ? 0.0 : static_cast<double>(size) / 1e6;
}

void BM_Cleanup200k_Store(benchmark::State& state)
{
    // A work file of its own, separate from the shared store's.
    const fs::path work = dataFolder() / "cleanup.sqlite";
    double walMB = 0;
    std::size_t images = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copyGeneratedStore(cleanupRows, work);
        auto store = std::make_unique<DatabaseManager>(work.string());
        store->fetchRecent(100); // as the timeline has, a read connection is open
        state.ResumeTiming();
        // Cutoff age 0 means now. Every generated row is older, so all 200k go, and the count
        // reported is the length of the returned list.
        images = store->deleteOlderThan(0).size();
        state.PauseTiming();
        // Measured before the store closes. When the last connection closes, SQLite checkpoints
        // and removes the log, which would hide its size.
        walMB = walMegabytes(work);
        store.reset();
        removeWithSideFiles(work);
        state.ResumeTiming();
    }
    cleanupFigures().storeWalMB = walMB;
    state.counters["wal_MB"] = walMB;
    state.counters["rows"] = static_cast<double>(images);
}

void BM_Cleanup200k_BareSQLite(benchmark::State& state)
{
    const fs::path work = dataFolder() / "cleanup-bare.sqlite";
    double walMB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copyGeneratedStore(cleanupRows, work);
        sqlite3* connection = nullptr;
        check(sqlite3_open_v2(work.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr), connection);
        check(sqlite3_exec(connection, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr,
                  nullptr),
            connection);
        const std::string cutoff = StoredTime::format(currentTimestamp());
        sqlite3_stmt* remove = nullptr;
        check(sqlite3_prepare_v2(connection, "DELETE FROM \"captures\" WHERE \"capturedAt\" < ?", -1, &remove, nullptr),
            connection);
        state.ResumeTiming();
        check(sqlite3_exec(connection, "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr), connection);
        sqlite3_bind_text(remove, 1, cutoff.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(remove), connection);
        check(sqlite3_exec(connection, "COMMIT TRANSACTION", nullptr, nullptr, nullptr), connection);
        state.PauseTiming();
        walMB = walMegabytes(work);
        sqlite3_finalize(remove);
        sqlite3_close(connection);
        removeWithSideFiles(work);
        state.ResumeTiming();
    }
    cleanupFigures().bareWalMB = walMB;
    state.counters["wal_MB"] = walMB;
}

void printCleanupFigures()
{
    const CleanupFigures& figures = cleanupFigures();
    // Prints only when both cleanups ran. Requiring a bare size above zero also keeps the ratio's
    // divisor nonzero.
    if (figures.storeWalMB < 0 || figures.bareWalMB <= 0)
        return;
    std::printf("\n-wal file after a cleanup of %d rows: %.1f MB by the store (goal: at most 16 MB), "
                "%.1f MB without the limit; ratio %.4f\n",
        cleanupRows, figures.storeWalMB, figures.bareWalMB, figures.storeWalMB / figures.bareWalMB);
}

} // namespace

BENCHMARK(BM_FetchRecent100_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchRecent100_BareSQLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchRecent100_BareSQLiteWithoutIndex)->Unit(benchmark::kMillisecond)->Iterations(5);
// Rare and medium words. The common word matches far more rows, so it is registered below with
// only three iterations.
BENCHMARK(BM_Search_Store)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_BareSQLite)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_BareSQLiteSortedBySQLite)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_BareSQLiteIdList)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Store)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_BareSQLite)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_BareSQLiteSortedBySQLite)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_BareSQLiteIdList)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert_Store)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_Insert_BareSQLite)->Unit(benchmark::kMicrosecond)->Iterations(500);
// Two slices each. In this order the store removes slices 1 and 2 and the bare side removes 3 and
// 4.
BENCHMARK(BM_DeleteOneThirtieth_Store)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeleteOneThirtieth_BareSQLite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Cleanup200k_Store)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Cleanup200k_BareSQLite)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Returns early when benchmark flags that were not recognised remain.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the shared store and removes its work copy before the cleanup figures are printed.
    BenchStore::closeShared();
    printCleanupFigures();
    return 0;
}
