// Opening, configuring and closing one SQLite connection.
#include "Database/SQLiteConnection.h"

#include "Database/DatabaseError.h"

#include <sqlite3.h>

namespace kastorel {

SQLiteConnection::SQLiteConnection(const std::string& path, int flags)
{
    int code = sqlite3_open_v2(path.c_str(), &m_connection, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    if (code != SQLITE_OK) {
        // The error is built before closing, because its message is read from the handle that
        // SQLite gives back even when opening fails. The handle is closed here because a throwing
        // constructor never runs the destructor.
        DatabaseError error = DatabaseError::fromConnection(m_connection, code);
        sqlite3_close(m_connection);
        throw error;
    }
}

SQLiteConnection::~SQLiteConnection()
{
    // Every statement must be finalised before the connection can close.
    m_reused.clear();
    sqlite3_close(m_connection);
}

void SQLiteConnection::execute(const std::string& sql)
{
    char* message = nullptr;
    int code = sqlite3_exec(m_connection, sql.c_str(), nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        // SQLite allocates the message with its own allocator, so it is copied into text and then
        // released with sqlite3_free. With no message, the generic text for the code is used.
        std::string text = message ? message : sqlite3_errstr(code);
        sqlite3_free(message);
        throw DatabaseError(sqlite3_extended_errcode(m_connection), text);
    }
}

void SQLiteConnection::executeReused(std::string_view sql)
{
    // The lease from reusedStatement ends with this statement, so the cached statement is reset
    // even when run() throws.
    reusedStatement(sql)->run();
}

SQLiteStatement SQLiteConnection::prepare(std::string_view sql)
{
    return SQLiteStatement(m_connection, sql);
}

ReusedStatement SQLiteConnection::reusedStatement(std::string_view sql)
{
    auto found = m_reused.find(std::string(sql));
    if (found == m_reused.end()) {
        // The statement is prepared before the map is touched, so one that fails to prepare leaves
        // no entry. The unique_ptr keeps each statement at a fixed address, so a lent reference
        // survives rehashing when later statements are added.
        auto statement = std::make_unique<SQLiteStatement>(m_connection, sql);
        found = m_reused.emplace(std::string(sql), std::move(statement)).first;
    }
    return ReusedStatement(*found->second);
}

std::int64_t SQLiteConnection::lastInsertRowID() const
{
    return sqlite3_last_insert_rowid(m_connection);
}

std::int64_t SQLiteConnection::changes() const
{
    return sqlite3_changes64(m_connection);
}

bool SQLiteConnection::checkpointAndTruncateLog()
{
    return sqlite3_wal_checkpoint_v2(m_connection, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr)
        == SQLITE_OK;
}

void SQLiteConnection::leaveSideFilesOnClose()
{
    // Either is enough for the "-wal" file; the first also spares the
    // database file and the "-shm" file.
    sqlite3_db_config(m_connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(m_connection, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
}

bool SQLiteConnection::isInTransaction() const
{
    // SQLite's autocommit flag is nonzero outside an explicit transaction and becomes 0 after
    // BEGIN.
    return sqlite3_get_autocommit(m_connection) == 0;
}

void SQLiteConnection::setBusyTimeout(int milliseconds)
{
    if (int code = sqlite3_busy_timeout(m_connection, milliseconds); code != SQLITE_OK)
        throw DatabaseError::fromConnection(m_connection, code);
}

void SQLiteConnection::refuseDoubleQuotedStrings()
{
    for (int option : {SQLITE_DBCONFIG_DQS_DDL, SQLITE_DBCONFIG_DQS_DML}) {
        int code = sqlite3_db_config(m_connection, option, 0, nullptr);
        if (code != SQLITE_OK)
            throw DatabaseError::fromConnection(m_connection, code);
    }
}

} // namespace kastorel
