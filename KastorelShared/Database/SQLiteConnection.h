// One open SQLite connection, closed when it goes out of scope.
//
// The connection keeps the statements it runs again and again (the
// transaction statements, the store's operations) prepared, and lends them
// out through reusedStatement(). A connection is not safe to use from two
// threads at once; its owner guards it.
#pragma once

#include "Database/SQLiteStatement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;

namespace kastorel {

// A statement borrowed from a connection's cache; it goes back reset, so
// no half-read statement keeps a read snapshot open.
class ReusedStatement {
public:
    explicit ReusedStatement(SQLiteStatement& statement) : m_statement(statement) { }
    ~ReusedStatement() { m_statement.reset(); }
    ReusedStatement(const ReusedStatement&) = delete;
    ReusedStatement& operator=(const ReusedStatement&) = delete;

    SQLiteStatement& operator*() const { return m_statement; }
    SQLiteStatement* operator->() const { return &m_statement; }

private:
    SQLiteStatement& m_statement;
};

class SQLiteConnection {
public:
    // Opens `path` with the SQLITE_OPEN_* `flags` and extended result codes
    // on. Throws DatabaseError, with nothing left open, when SQLite refuses.
    SQLiteConnection(const std::string& path, int flags);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    // Runs every statement of `sql` in turn, discarding rows.
    void execute(const std::string& sql);
    // Runs one statement from the cache.
    void executeReused(std::string_view sql);
    SQLiteStatement prepare(std::string_view sql);
    ReusedStatement reusedStatement(std::string_view sql);

    std::int64_t lastInsertRowID() const;
    // The rows that the last INSERT, UPDATE or DELETE changed.
    std::int64_t changes() const;
    // True between BEGIN and the COMMIT or ROLLBACK that ends it.
    bool isInTransaction() const;

    void setBusyTimeout(int milliseconds);
    // Makes a double-quoted word always an identifier, in schema
    // statements and ordinary ones alike.
    void refuseDoubleQuotedStrings();

    // Copies the write-ahead log into the database and empties the log's
    // file, waiting as long as the busy time-out for reads that still see
    // an older state. False when that is not enough (or the log cannot be
    // emptied): the log stays whole, and what was copied stays copied.
    bool checkpointAndTruncateLog();
    // Makes closing leave the side files at the database's paths alone: no
    // checkpoint into the database, no deletion of "-wal" and "-shm".
    void leaveSideFilesOnClose();

    sqlite3* handle() const { return m_connection; }

private:
    sqlite3* m_connection = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SQLiteStatement>> m_reused;
};

} // namespace kastorel
