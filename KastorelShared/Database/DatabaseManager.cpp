// Opening the capture store and running its operations.
#include "Database/DatabaseManager.h"

#include "Database/CaptureRow.h"
#include "Database/CaptureSchema.h"
#include "Database/DatabaseError.h"
#include "Database/SQLiteConnection.h"
#include "Database/SQLiteReaderPool.h"
#include "Database/SQLiteSortKey.h"
#include "Database/SQLiteTransaction.h"
#include "Models/StoredTime.h"
#include "Platform/PrivateFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kastorel {

struct DatabaseManager::StatementTrace {
    std::mutex mutex;
    StatementObserver observer;
};

namespace {

constexpr std::size_t readerCapacity = 5;
constexpr int readerBusyTimeoutMilliseconds = 10000;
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
constexpr std::string_view imagePathsStatement = "SELECT imagePath FROM captures";
constexpr std::string_view formatProbeStatement = "SELECT * FROM sqlite_master LIMIT 1";
constexpr std::string_view scratchTableStatement = "CREATE TABLE \"kastorel_wal_scratch\" (\"id\" INTEGER PRIMARY KEY)";
constexpr std::string_view dropScratchTableStatement = "DROP TABLE \"kastorel_wal_scratch\"";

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
    // Any failure (the file exists, the folder is missing) is SQLite's to report.
    createUserPrivateFile(path);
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

Timestamp cutoffBefore(Timestamp now, double seconds)
{
    if (std::isnan(seconds))
        throw std::invalid_argument("deleteOlderThan: the age is not a number");
    double micro = static_cast<double>(now.time_since_epoch().count()) - std::floor(seconds * 1e6);
    micro = std::clamp(micro, static_cast<double>(StoredTime::earliest().time_since_epoch().count()),
        static_cast<double>(StoredTime::latest().time_since_epoch().count()));
    return Timestamp{std::chrono::microseconds{static_cast<std::int64_t>(micro)}};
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
        migrate();
        return;
    }

    createPrivateFileIfMissing(*m_path);
    m_writer = std::make_unique<SQLiteConnection>(
        *m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | connectionFlags);
    setUpConnection(*m_writer, std::nullopt);

    std::optional<std::string> journalMode;
    {
        auto statement = m_writer->prepare("PRAGMA journal_mode = WAL");
        if (statement.step() && !statement.columnIsNull(0))
            journalMode = statement.columnText(0);
    }
    if (journalMode != "wal")
        throw DatabaseError(SQLITE_ERROR, "could not activate WAL Mode at path: " + *m_path);
    m_writer->execute("PRAGMA synchronous = NORMAL");

    // Read-only connections cannot open a WAL database whose "-wal" file is
    // missing or empty: write something that leaves a non-empty one.
    std::filesystem::path walPath = *m_path + "-wal";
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
        SQLiteTransaction transaction(*m_writer, TransactionKind::Immediate);
        m_writer->execute(std::string(scratchTableStatement));
        m_writer->execute(std::string(dropScratchTableStatement));
        transaction.commit();
    }

    m_readers = std::make_unique<SQLiteReaderPool>(readerCapacity, [this] { return openReader(); });
    migrate();
}

DatabaseManager::~DatabaseManager() = default;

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

void DatabaseManager::migrate()
{
    SQLiteConnection& connection = *m_writer;
    connection.execute(std::string(CaptureSchema::createMigrationsTable));

    std::set<std::string, std::less<>> applied;
    try {
        auto statement = connection.prepare(CaptureSchema::selectAppliedMigrations);
        while (statement.step())
            applied.insert(statement.columnText(0));
    } catch (const DatabaseError&) {
        if (tableExists(connection, "applied_migrations"))
            throw;
    }

    for (const auto& migration : CaptureSchema::migrations()) {
        if (applied.count(migration.identifier))
            continue;
        bool checkForeignKeysAfterwards = foreignKeysAreOn(connection);
        if (checkForeignKeysAfterwards)
            connection.execute("PRAGMA foreign_keys = OFF");
        try {
            SQLiteTransaction transaction(connection, TransactionKind::Immediate);
            migration.apply(connection);
            auto record = connection.prepare(CaptureSchema::recordMigration);
            record.bind(1, migration.identifier);
            record.run();
            if (checkForeignKeysAfterwards)
                checkForeignKeys(connection);
            transaction.commit();
        } catch (...) {
            if (checkForeignKeysAfterwards) {
                try {
                    connection.execute("PRAGMA foreign_keys = ON");
                } catch (...) {
                    // The migration's own error is the one that goes out.
                }
            }
            throw;
        }
        if (checkForeignKeysAfterwards)
            connection.execute("PRAGMA foreign_keys = ON");
    }
}

void DatabaseManager::write(const ConnectionBlock& block)
{
    std::lock_guard lock(m_writerMutex);
    runInTransaction(*m_writer, TransactionKind::Immediate, block);
}

void DatabaseManager::read(const ConnectionBlock& block)
{
    if (m_readers) {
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
    write([&](SQLiteConnection& connection) {
        auto statement = connection.reusedStatement(insertStatement());
        for (std::size_t i = 0; i < values.size(); ++i)
            statement->bind(static_cast<int>(i + 1), values[i]);
        statement->run();
        capture.didInsert(connection.lastInsertRowID());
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

void DatabaseManager::deleteOlderThan(double seconds)
{
    std::string cutoff = StoredTime::format(cutoffBefore(currentTimestamp(), seconds));
    write([&](SQLiteConnection& connection) {
        auto statement = connection.reusedStatement(deleteStatement);
        statement->bind(1, std::string_view(cutoff));
        statement->run();
    });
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
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator walk(directory, fs::directory_options::skip_permission_denied, error);
    if (error)
        return 0;
    std::int64_t total = 0;
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error)
            break;
        std::error_code entryError;
        if (!walk->is_regular_file(entryError) || entryError)
            continue;
        auto size = walk->file_size(entryError);
        if (!entryError)
            total += static_cast<std::int64_t>(size);
    }
    return total;
}

void DatabaseManager::observeStatements(StatementObserver observer)
{
    std::lock_guard lock(m_trace->mutex);
    m_trace->observer = std::move(observer);
}

} // namespace kastorel
