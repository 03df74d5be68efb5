// The capture store: a SQLite file in WAL mode, or a private in-memory
// database when no path is given.
//
// A file store writes on one connection, which waits up to five seconds
// for a lock that another process holds (a backup, a sqlite3 shell, a
// second copy starting) and then fails with SQLITE_BUSY; opening waits as
// long. It reads on up to five read-only connections, opened on first
// need. The in-memory store serves both on one connection. Every
// operation blocks its caller until it is done and throws DatabaseError (or
// CaptureRowError for a row that is no Capture) with nothing half-written.
//
// When the file store's file is deleted while it is open (alone, or with
// its whole folder) or moved away, the next write starts a new file at the
// same path, as a first start does, instead of writing on into the old one;
// a moved file first gets what its "-wal" file holds, so that it is whole.
// When another file is put in its place (a backup being restored), the
// next read or write lets go of the old file, without letting its "-wal"
// file reach the new one, and goes on in the file now at the path.
//
// A file that records migrations this version does not know was written by
// a later version: it is refused (LaterVersionStoreError) and nothing is
// written to it.
//
// A cleanup copies the "-wal" file into the database and empties it, as a
// large delete would leave it hundreds of megabytes long; at any other
// time it is cut back to a few megabytes when SQLite starts it over.
#pragma once

#include "Protocols/DatabaseManaging.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kastorel {

class LaterVersionStoreError;
class SQLiteConnection;
class SQLiteReaderPool;
class StoreFiles;
struct FileIdentity;

class DatabaseManager final : public DatabaseManaging {
public:
    // Opens (and creates, with mode 0600) the file at `path`, or the
    // in-memory store for std::nullopt, and brings its schema up to date.
    // Throws the first error met, with nothing left open.
    explicit DatabaseManager(std::optional<std::string> path);
    ~DatabaseManager() override;
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    void insert(Capture& capture) override;
    // Inserts the records in their order in one write, each as insert()
    // does: all of them, or none when any fails (their ids may then be set
    // already, to rows that are gone).
    void insertAll(std::vector<Capture>& captures);
    std::vector<Capture> search(std::string_view query) override;
    std::vector<Capture> fetchRecent(std::int64_t limit) override;
    std::vector<std::string> deleteOlderThan(double seconds) override;
    std::int64_t totalDiskSize(const std::filesystem::path& directory) override;
    std::set<std::string> fetchImagePaths() override;
    // True for the file store: an in-memory store holds this run's records only.
    bool holdsEveryStoredRecord() override { return m_path.has_value(); }

    // The MATCH expression for a user's query: every word between tabs and
    // space separators, cleaned of FTS5's operator characters and quoted;
    // nothing when no word is left.
    static std::optional<std::string> sanitizeFTSQuery(std::string_view query);

    // Hands every statement that any of the store's connections starts to
    // `observer` (or to nobody, for an empty function), as SQLite receives
    // it; for diagnosing what the store runs.
    using StatementObserver = std::function<void(std::string_view sql)>;
    void observeStatements(StatementObserver observer);

    struct StatementTrace;

private:
    using ConnectionBlock = std::function<void(SQLiteConnection&)>;
    void write(const ConnectionBlock& block);
    void read(const ConnectionBlock& block);
    void migrate(SQLiteConnection& connection);
    std::unique_ptr<SQLiteConnection> openFileWriter();
    void followFileAtPath();
    void letGoOfOpenFile();
    void shrinkWriteAheadLog();
    void setUpConnection(SQLiteConnection& connection, std::optional<int> busyTimeout);
    std::unique_ptr<SQLiteConnection> openReader();

    const std::optional<std::string> m_path;
    const std::shared_ptr<StatementTrace> m_trace;
    std::mutex m_writerMutex;
    std::unique_ptr<SQLiteConnection> m_writer;
    // Absent for the in-memory store, which reads on the writer.
    std::unique_ptr<SQLiteReaderPool> m_readers;
    std::unique_ptr<StoreFiles> m_files;
    // A file put at the path that was refused: not opened again.
    struct Refusal;
    std::unique_ptr<Refusal> m_refusal;
};

} // namespace kastorel
