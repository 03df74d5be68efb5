// Opening the capture store and running its operations.
#include "Database/DatabaseManager.h"

#include "Database/CaptureRow.h"
#include "Database/CaptureSchema.h"
#include "Database/DatabaseError.h"
#include "Database/SQLiteConnection.h"
#include "Database/SQLiteReaderPool.h"
#include "Database/SQLiteSortKey.h"
#include "Database/SQLiteTransaction.h"
#include "Database/StoreFiles.h"
#include "Models/StoredTime.h"
#include "Platform/PrivateFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <ranges>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kastorel {

struct DatabaseManager::StatementTrace {
    std::mutex mutex;
    StatementObserver observer;
};

struct DatabaseManager::Refusal {
    FileIdentity file;
    LaterVersionStoreError error;
};

namespace {

constexpr std::size_t readerCapacity = 5;
constexpr int readerBusyTimeoutMilliseconds = 10000;
// Long enough to wait out a backup or a sqlite3 shell holding the lock for
// a moment, or a second copy of the program opening the same file, and
// short enough that a capture tick is not held up for long by a lock that
// stays. Opening and migrating wait as long.
constexpr int writerBusyTimeoutMilliseconds = 5000;
constexpr int walRetryMilliseconds = 10;
// Above what the "-wal" file reaches between two automatic checkpoints
// (1000 pages, about 4 MB), so that only the log of a large transaction is
// cut back, when SQLite starts the log over after a complete checkpoint.
constexpr std::int64_t walSizeLimitBytes = 8 * 1024 * 1024;
constexpr int connectionFlags = SQLITE_OPEN_NOMUTEX; // each connection is guarded by its owner

std::string buildInsertStatement()
{
    std::string sql = "INSERT INTO \"captures\" (";
    for (std::size_t i = 0; i < captureColumnNames.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql.append("\"").append(captureColumnNames[i]).append("\"");
    }
    return sql + ") VALUES (?,?,?,?,?,?,?,?,?)";
}

const std::string& insertStatement()
{
    static const std::string sql = buildInsertStatement();
    return sql;
}

// One statement rather than a list of bound ids: a common word can match
// more rows than SQLite takes parameters. The newest-first order is made in
// memory (see SQLiteSortKey).
constexpr std::string_view searchStatement
    = "SELECT * FROM \"captures\" WHERE \"id\" IN "
      "(SELECT rowid FROM captures_fts WHERE captures_fts MATCH ?)";
constexpr std::string_view deleteStatement = "DELETE FROM \"captures\" WHERE \"capturedAt\" < ?";
// The rows that deleteStatement is about to delete, in the same transaction:
// their image paths, leaving out imported records and any path that a row
// which stays still names.
constexpr std::string_view deletedImagesStatement
    = "SELECT DISTINCT \"imagePath\" FROM \"captures\" WHERE \"capturedAt\" < ?1 AND \"isArchived\" = 0 "
      "AND \"imagePath\" NOT IN (SELECT \"imagePath\" FROM \"captures\" WHERE NOT (\"capturedAt\" < ?1))";
constexpr std::string_view imagePathsStatement = "SELECT imagePath FROM captures";
constexpr std::string_view formatProbeStatement = "SELECT * FROM sqlite_master LIMIT 1";
constexpr std::string_view scratchTableStatement = "CREATE TABLE \"kastorel_wal_scratch\" (\"id\" INTEGER PRIMARY KEY)";
constexpr std::string_view dropScratchTableStatement = "DROP TABLE \"kastorel_wal_scratch\"";

using CaptureRowValues = decltype(captureRowValues(std::declval<const Capture&>()));

// Inside a write: the record's new row, whose id the record takes.
void insertRow(SQLiteConnection& connection, const CaptureRowValues& values, Capture& capture)
{
    auto statement = connection.reusedStatement(insertStatement());
    for (std::size_t i = 0; i < values.size(); ++i)
        statement->bind(static_cast<int>(i + 1), values[i]);
    statement->run();
    capture.didInsert(connection.lastInsertRowID());
}

std::string recentStatement(std::int64_t limit)
{
    return "SELECT * FROM \"captures\" ORDER BY \"capturedAt\" DESC LIMIT " + std::to_string(limit);
}

// The database holds the user's screen history: nobody else may read it.
// SQLite gives the "-wal" and "-shm" files the main file's permissions.
void createPrivateFileIfMissing(const std::string& path)
{
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0)
        return;
    // Any failure (the file exists, the folder is missing, the text is no
    // path) is SQLite's to report.
    try {
        createUserPrivateFile(pathFromUTF8(path));
    } catch (const std::exception&) {
    }
}

int traceStatement(unsigned type, void* context, void*, void* sqlText)
{
    if (type != SQLITE_TRACE_STMT || !sqlText)
        return 0;
    auto* trace = static_cast<DatabaseManager::StatementTrace*>(context);
    std::lock_guard lock(trace->mutex);
    if (trace->observer)
        trace->observer(static_cast<const char*>(sqlText));
    return 0;
}

bool tableExists(SQLiteConnection& connection, std::string_view name)
{
    auto statement = connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    statement.bind(1, name);
    return statement.step();
}

bool foreignKeysAreOn(SQLiteConnection& connection)
{
    auto statement = connection.prepare("PRAGMA foreign_keys");
    return statement.step() && statement.columnInt64(0) != 0;
}

void checkForeignKeys(SQLiteConnection& connection)
{
    auto statement = connection.prepare("PRAGMA foreign_key_check");
    if (!statement.step())
        return;
    std::string row = statement.columnIsNull(1) ? "NULL" : statement.columnText(1);
    throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
        "FOREIGN KEY constraint violation in table " + statement.columnText(0) + " at row " + row
            + ", referencing table " + statement.columnText(2));
}

// The identifiers of the applied migrations; none while the bookkeeping
// table is missing.
std::set<std::string, std::less<>> appliedMigrations(SQLiteConnection& connection)
{
    std::set<std::string, std::less<>> applied;
    try {
        auto statement = connection.prepare(CaptureSchema::selectAppliedMigrations);
        while (statement.step())
            applied.insert(statement.columnText(0));
    } catch (const DatabaseError&) {
        if (tableExists(connection, "applied_migrations"))
            throw;
    }
    return applied;
}

// The recorded migrations that are not this version's: a later version's.
std::vector<std::string> unknownMigrations(const std::set<std::string, std::less<>>& applied)
{
    std::vector<std::string> unknown;
    for (const auto& identifier : applied) {
        if (std::ranges::none_of(CaptureSchema::migrations(),
                [&](const CaptureSchema::Migration& known) { return known.identifier == identifier; }))
            unknown.push_back(identifier);
    }
    return unknown;
}

LaterVersionStoreError laterVersionError(const std::vector<std::string>& unknown)
{
    std::string names;
    for (const auto& identifier : unknown)
        names += (names.empty() ? "\"" : ", \"") + identifier + "\"";
    return LaterVersionStoreError("it was written by a later version of Kastorel, whose schema changes ("
        + names + ") this version does not know; the file is left as it is");
}

// A file changed by a later version is refused before anything is written
// to it; closing the connection must not write either, as a checkpoint of
// a "-wal" file that the later version left would.
void refuseLaterVersion(SQLiteConnection& connection)
{
    // A file being made by another copy of the program at this moment may
    // gain the table between two statements: only a table that is there
    // is read.
    if (!tableExists(connection, "applied_migrations"))
        return;
    const auto unknown = unknownMigrations(appliedMigrations(connection));
    if (unknown.empty())
        return;
    connection.leaveSideFilesOnClose();
    throw laterVersionError(unknown);
}

// Migrations run with foreign keys off and are checked for violations
// before they commit; the setting can only change outside a transaction.
class ForeignKeysOffScope {
public:
    explicit ForeignKeysOffScope(SQLiteConnection& connection)
        : m_connection(connection)
        , m_wereOn(foreignKeysAreOn(connection))
    {
        if (m_wereOn)
            m_connection.execute("PRAGMA foreign_keys = OFF");
    }
    ~ForeignKeysOffScope()
    {
        if (!m_wereOn)
            return;
        try {
            m_connection.execute("PRAGMA foreign_keys = ON");
        } catch (...) {
            // Setting a pragma flag does not touch the database.
        }
    }
    ForeignKeysOffScope(const ForeignKeysOffScope&) = delete;
    ForeignKeysOffScope& operator=(const ForeignKeysOffScope&) = delete;

    bool checkAfterwards() const { return m_wereOn; }

private:
    SQLiteConnection& m_connection;
    const bool m_wereOn;
};

// One migration and its bookkeeping row, inside the open transaction: all
// of it, or, when anything fails, none of it.
void applyMigration(
    SQLiteConnection& connection, const CaptureSchema::Migration& migration, bool checkForeignKeysAfterwards)
{
    connection.execute("SAVEPOINT kastorel_migration");
    try {
        migration.apply(connection);
        auto record = connection.prepare(CaptureSchema::recordMigration);
        record.bind(1, migration.identifier);
        record.run();
        if (checkForeignKeysAfterwards)
            checkForeignKeys(connection);
        connection.execute("RELEASE kastorel_migration");
    } catch (...) {
        try {
            // SQLite may already have rolled the whole transaction back.
            if (connection.isInTransaction())
                connection.execute("ROLLBACK TO kastorel_migration; RELEASE kastorel_migration");
        } catch (...) {
            // The migration's own error is the one that goes out.
        }
        throw;
    }
}

// The in-memory store reads on its one read-write connection; query_only
// keeps a read from writing there as a read-only connection would.
class QueryOnlyScope {
public:
    explicit QueryOnlyScope(SQLiteConnection& connection) : m_connection(connection)
    {
        m_connection.executeReused("PRAGMA query_only = 1");
    }
    ~QueryOnlyScope()
    {
        try {
            m_connection.executeReused("PRAGMA query_only = 0");
        } catch (...) {
            // Setting a pragma flag does not touch the database.
        }
    }

private:
    SQLiteConnection& m_connection;
};

// The block's statements commit together, or roll back together when the
// block or the commit throws.
void runInTransaction(SQLiteConnection& connection, TransactionKind kind,
    const std::function<void(SQLiteConnection&)>& block)
{
    SQLiteTransaction transaction(connection, kind);
    block(connection);
    transaction.commit();
}

// The rows in the order of ORDER BY "capturedAt" DESC; rows with equal
// capturedAt come in no particular order.
std::vector<Capture> readCapturesNewestFirst(SQLiteStatement& statement)
{
    CaptureRowReader reader(statement);
    std::vector<std::pair<SQLiteSortKey, Capture>> rows;
    while (statement.step()) {
        Capture capture = reader.read(statement);
        // read() has checked that the column is there.
        rows.emplace_back(SQLiteSortKey::fromColumn(statement, *reader.capturedAtColumn()), std::move(capture));
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    std::vector<Capture> captures;
    captures.reserve(rows.size());
    for (auto& row : rows)
        captures.push_back(std::move(row.second));
    return captures;
}

// The journal mode that "PRAGMA journal_mode = WAL" answers. The switch
// reads the file and then needs it to itself; SQLite does not wait for a
// lock wanted while it holds another (that could deadlock), so another
// process holding the write lock, or switching at the same moment, makes
// the switch fail at once. It is tried again until the writer's waiting
// time is spent.
std::optional<std::string> switchToWAL(SQLiteConnection& connection)
{
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(writerBusyTimeoutMilliseconds);
    for (;;) {
        try {
            auto statement = connection.prepare("PRAGMA journal_mode = WAL");
            if (statement.step() && !statement.columnIsNull(0))
                return statement.columnText(0);
            return std::nullopt;
        } catch (const DatabaseError& error) {
            if (error.primaryCode() != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        sqlite3_sleep(walRetryMilliseconds);
    }
}

// The time `seconds` before `now`, within the years the stored text can
// name: a cutoff before the earliest deletes nothing, one after the latest
// everything (but a row stamped in the very last millisecond).
Timestamp cutoffBefore(Timestamp now, double seconds)
{
    if (std::isnan(seconds))
        throw std::invalid_argument("deleteOlderThan: the age is not a number");
    // Whole microseconds, so that no rounding of a double carries the
    // cutoff past either end.
    const std::int64_t earliest = StoredTime::earliest().time_since_epoch().count();
    const std::int64_t latest = StoredTime::latest().time_since_epoch().count();
    const std::int64_t span = latest - earliest;
    const double age = std::floor(seconds * 1e6);
    if (age >= static_cast<double>(span))
        return StoredTime::earliest();
    if (age <= -static_cast<double>(span))
        return StoredTime::latest();
    // Both within the span, so neither the conversion nor the difference
    // overflows.
    const std::int64_t cutoff = now.time_since_epoch().count() - static_cast<std::int64_t>(age);
    return Timestamp{std::chrono::microseconds{std::clamp(cutoff, earliest, latest)}};
}

} // namespace

DatabaseManager::DatabaseManager(std::optional<std::string> path)
    : m_path(std::move(path))
    , m_trace(std::make_shared<StatementTrace>())
{
    if (!m_path) {
        m_writer = std::make_unique<SQLiteConnection>(
            ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | connectionFlags);
        setUpConnection(*m_writer, std::nullopt);
        migrate(*m_writer);
        return;
    }

    m_files = std::make_unique<StoreFiles>(*m_path);
    m_writer = openFileWriter();

    m_readers = std::make_unique<SQLiteReaderPool>(readerCapacity, [this] { return openReader(); });
    migrate(*m_writer);
    m_files->rememberOpenFiles();
}

DatabaseManager::~DatabaseManager() = default;

// The write connection on the file at the store's path, in WAL mode, with a
// "-wal" file that read-only connections can open.
std::unique_ptr<SQLiteConnection> DatabaseManager::openFileWriter()
{
    createPrivateFileIfMissing(*m_path);
    auto writer = std::make_unique<SQLiteConnection>(
        *m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | connectionFlags);
    // SQLite opens a file it may not write (a read-only file or file system)
    // read-only without a word, and with a "-wal" file left by a killed run
    // nothing below writes: every capture of the run would then be refused.
    // Such a file cannot be opened for what the store is for.
    if (sqlite3_db_readonly(writer->handle(), "main") == 1)
        throw DatabaseError(SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN));
    setUpConnection(*writer, writerBusyTimeoutMilliseconds);
    refuseLaterVersion(*writer);

    if (switchToWAL(*writer) != "wal")
        throw DatabaseError(SQLITE_ERROR, "could not activate WAL Mode at path: " + *m_path);
    writer->execute("PRAGMA synchronous = NORMAL");
    writer->execute("PRAGMA journal_size_limit = " + std::to_string(walSizeLimitBytes));

    // Read-only connections cannot open a WAL database whose "-wal" file is
    // missing or empty: write something that leaves a non-empty one.
    const std::filesystem::path& walPath = m_files->wal();
    std::error_code error;
    auto walStatus = std::filesystem::status(walPath, error);
    bool walIsEmpty = true;
    if (walStatus.type() != std::filesystem::file_type::not_found) {
        if (error)
            throw std::filesystem::filesystem_error("cannot read the WAL file's size", walPath, error);
        if (std::filesystem::is_regular_file(walStatus)) {
            auto size = std::filesystem::file_size(walPath, error);
            if (error)
                throw std::filesystem::filesystem_error("cannot read the WAL file's size", walPath, error);
            walIsEmpty = size == 0;
        }
    }
    if (walIsEmpty) {
        SQLiteTransaction transaction(*writer, TransactionKind::Immediate);
        writer->execute(std::string(scratchTableStatement));
        writer->execute(std::string(dropScratchTableStatement));
        transaction.commit();
    }
    return writer;

}

// The file the store has open is no longer at its path: deleted, or its
// whole folder removed (and made again by the image writer), or another
// file put in its place. Writing on would store every later capture in a
// file that nobody can ever open again, so the store goes on in the file at
// its path, or starts a new one there, as a first start does.
void DatabaseManager::followFileAtPath()
{
    const StoreFiles::Change change = m_files->change();
    if (change == StoreFiles::Change::None)
        return;
    if (change == StoreFiles::Change::Replaced && m_refusal && m_files->databaseNow() == m_refusal->file)
        throw m_refusal->error;
    letGoOfOpenFile();
    std::unique_ptr<SQLiteConnection> writer;
    try {
        writer = openFileWriter();
        migrate(*writer);
    } catch (const LaterVersionStoreError& error) {
        if (auto refused = m_files->databaseNow())
            m_refusal = std::make_unique<Refusal>(Refusal{*refused, error});
        throw;
    }
    m_writer = std::move(writer);
    m_files->rememberOpenFiles();
    m_refusal.reset();
    m_readers->retire();
}

// The old file's "-wal" file beside a new file at the path would be taken
// for the new file's, its pages read and checkpointed into a database they
// do not belong to. The old connections stop touching the side files at
// the paths, and the ones that are the old file's are taken away; side
// files that came with the new file stay.
void DatabaseManager::letGoOfOpenFile()
{
    // Copy what the old file's "-wal" holds into the file itself, so that a
    // file that was moved away rather than deleted is whole without it.
    try {
        m_writer->execute("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const DatabaseError&) {
        // Deleted files lose nothing by it; a moved one keeps what it had.
    }
    m_writer->leaveSideFilesOnClose();
    m_files->removeOwnSideFiles();
}

// After a large delete the "-wal" file holds every page it changed, and
// SQLite reuses the file rather than shrink it.
void DatabaseManager::shrinkWriteAheadLog()
{
    if (!m_files)
        return;
    std::lock_guard lock(m_writerMutex);
    // A read that still sees an older state keeps the checkpoint from
    // finishing; the delete stands, and the size limit cuts the log back
    // once SQLite can start it over.
    m_writer->checkpointAndTruncateLog();
}

void DatabaseManager::setUpConnection(SQLiteConnection& connection, std::optional<int> busyTimeout)
{
    sqlite3_trace_v2(connection.handle(), SQLITE_TRACE_STMT, traceStatement, m_trace.get());
    if (busyTimeout)
        connection.setBusyTimeout(*busyTimeout);
    connection.refuseDoubleQuotedStrings();
    connection.execute("PRAGMA foreign_keys = ON");
    // A file that is no database fails here, on the first read of a page.
    connection.prepare(formatProbeStatement).step();
}

std::unique_ptr<SQLiteConnection> DatabaseManager::openReader()
{
    auto connection = std::make_unique<SQLiteConnection>(*m_path, SQLITE_OPEN_READONLY | connectionFlags);
    setUpConnection(*connection, readerBusyTimeoutMilliseconds);
    return connection;
}

void DatabaseManager::migrate(SQLiteConnection& connection)
{
    connection.execute(std::string(CaptureSchema::createMigrationsTable));
    auto isPending = [](const std::set<std::string, std::less<>>& applied) {
        return [&applied](const CaptureSchema::Migration& migration) {
            return !applied.contains(migration.identifier);
        };
    };
    if (std::ranges::none_of(CaptureSchema::migrations(), isPending(appliedMigrations(connection))))
        return;

    // Another copy of the program may be opening the same file: the list is
    // read again under the write lock, so that each migration runs once.
    ForeignKeysOffScope foreignKeysOff(connection);
    SQLiteTransaction transaction(connection, TransactionKind::Immediate);
    const auto applied = appliedMigrations(connection);
    // A later version may have been opening the same file meanwhile.
    if (auto unknown = unknownMigrations(applied); !unknown.empty())
        throw laterVersionError(unknown);
    std::exception_ptr failure;
    for (const auto& migration : CaptureSchema::migrations() | std::views::filter(isPending(applied))) {
        try {
            applyMigration(connection, migration, foreignKeysOff.checkAfterwards());
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    if (!failure) {
        transaction.commit();
        return;
    }
    // The migrations before the failed one stay applied.
    try {
        transaction.commit();
    } catch (...) {
        // The migration's own error is the one that goes out.
    }
    std::rethrow_exception(failure);
}

void DatabaseManager::write(const ConnectionBlock& block)
{
    std::lock_guard lock(m_writerMutex);
    if (m_files)
        followFileAtPath();
    runInTransaction(*m_writer, TransactionKind::Immediate, block);
}

void DatabaseManager::read(const ConnectionBlock& block)
{
    if (m_readers) {
        // A read opening a connection on a file put at the path would take
        // the old file's side files for the new file's.
        if (m_files->change() == StoreFiles::Change::Replaced) {
            std::lock_guard lock(m_writerMutex);
            followFileAtPath();
        }
        auto lease = m_readers->acquire();
        runInTransaction(lease.connection(), TransactionKind::Deferred, block);
        return;
    }
    std::lock_guard lock(m_writerMutex);
    QueryOnlyScope queryOnly(*m_writer);
    runInTransaction(*m_writer, TransactionKind::Deferred, block);
}

void DatabaseManager::insert(Capture& capture)
{
    auto values = captureRowValues(capture);
    write([&](SQLiteConnection& connection) { insertRow(connection, values, capture); });
}

void DatabaseManager::insertAll(std::vector<Capture>& captures)
{
    std::vector<CaptureRowValues> rows;
    rows.reserve(captures.size());
    for (const Capture& capture : captures)
        rows.push_back(captureRowValues(capture));
    write([&](SQLiteConnection& connection) {
        for (std::size_t row = 0; row < rows.size(); ++row)
            insertRow(connection, rows[row], captures[row]);
    });
}

std::vector<Capture> DatabaseManager::search(std::string_view query)
{
    auto expression = sanitizeFTSQuery(query);
    if (!expression)
        return {};
    std::vector<Capture> captures;
    read([&](SQLiteConnection& connection) {
        auto statement = connection.reusedStatement(searchStatement);
        statement->bind(1, std::string_view(*expression));
        captures = readCapturesNewestFirst(*statement);
    });
    return captures;
}

std::vector<Capture> DatabaseManager::fetchRecent(std::int64_t limit)
{
    std::vector<Capture> captures;
    read([&](SQLiteConnection& connection) {
        // The limit is part of the text; the timeline asks for one limit only,
        // so the cache holds one statement.
        auto statement = connection.reusedStatement(recentStatement(limit));
        captures = readCaptures(*statement);
    });
    return captures;
}

std::vector<std::string> DatabaseManager::deleteOlderThan(double seconds)
{
    std::string cutoff = StoredTime::format(cutoffBefore(currentTimestamp(), seconds));
    std::vector<std::string> images;
    std::int64_t deleted = 0;
    write([&](SQLiteConnection& connection) {
        images.clear();
        auto select = connection.reusedStatement(deletedImagesStatement);
        select->bind(1, std::string_view(cutoff));
        while (select->step())
            images.push_back(select->columnText(0));
        auto statement = connection.reusedStatement(deleteStatement);
        statement->bind(1, std::string_view(cutoff));
        statement->run();
        deleted = connection.changes();
    });
    if (deleted > 0)
        shrinkWriteAheadLog();
    return images;
}

std::set<std::string> DatabaseManager::fetchImagePaths()
{
    std::set<std::string> paths;
    read([&](SQLiteConnection& connection) {
        auto statement = connection.reusedStatement(imagePathsStatement);
        while (statement->step())
            paths.insert(statement->columnText(0));
    });
    return paths;
}

std::int64_t DatabaseManager::totalDiskSize(const std::filesystem::path& directory)
{
    // One folder is open at a time and each is listed to its end before its
    // subfolders are entered, so that a folder that cannot be opened (gone
    // since it was listed, beyond the system's path limit, no descriptor
    // left) only leaves out what is inside it.
    namespace fs = std::filesystem;
    std::int64_t total = 0;
    std::vector<fs::path> folders = {directory};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            std::error_code entryError;
            // Links to folders are not followed; links to files count the file.
            if (entry->is_directory(entryError) && !entry->is_symlink(entryError)) {
                folders.push_back(entry->path());
                continue;
            }
            if (!entry->is_regular_file(entryError) || entryError)
                continue;
            auto size = entry->file_size(entryError);
            if (!entryError)
                total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

void DatabaseManager::observeStatements(StatementObserver observer)
{
    std::lock_guard lock(m_trace->mutex);
    m_trace->observer = std::move(observer);
}

} // namespace kastorel
