// Preparing, binding, stepping and reading one SQLite statement.
#include "Database/SQLiteStatement.h"

#include "Database/DatabaseError.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace kastorel {

SQLiteStatement::SQLiteStatement(sqlite3* connection, std::string_view sql)
    : m_connection(connection)
{
    // The length goes to SQLite as an int, so longer text is refused before it could wrap.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw DatabaseError(SQLITE_TOOBIG, "statement text too long");
    const char* tail = nullptr;
    // Only the first statement in sql is compiled; the rest, left at tail, is ignored.
    // SQLITE_PREPARE_PERSISTENT suits the statements that the connection's cache keeps for a long
    // time.
    int code = sqlite3_prepare_v3(m_connection, sql.data(), static_cast<int>(sql.size()),
        SQLITE_PREPARE_PERSISTENT, &m_statement, &tail);
    if (code != SQLITE_OK)
        fail(code);
    // Text holding only whitespace or comments prepares with SQLITE_OK and no statement.
    if (!m_statement)
        throw DatabaseError(SQLITE_MISUSE, "empty statement");
}

SQLiteStatement::~SQLiteStatement()
{
    sqlite3_finalize(m_statement);
}

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : m_connection(other.m_connection)
    , m_statement(std::exchange(other.m_statement, nullptr))
{
}

void SQLiteStatement::fail(int code) const
{
    throw DatabaseError::fromConnection(m_connection, code);
}

void SQLiteStatement::bindNull(int index)
{
    if (int code = sqlite3_bind_null(m_statement, index); code != SQLITE_OK)
        fail(code);
}

void SQLiteStatement::bind(int index, std::int64_t value)
{
    if (int code = sqlite3_bind_int64(m_statement, index, value); code != SQLITE_OK)
        fail(code);
}

void SQLiteStatement::bind(int index, double value)
{
    if (int code = sqlite3_bind_double(m_statement, index, value); code != SQLITE_OK)
        fail(code);
}

void SQLiteStatement::bind(int index, std::string_view text)
{
    // SQLite binds NULL for a null pointer, and an empty view may have one.
    const char* bytes = text.data() ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
    int code = sqlite3_bind_text64(m_statement, index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK)
        fail(code);
}

void SQLiteStatement::bind(int index, const SQLiteValue& value)
{
    std::visit(
        [&](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            // A std::string is turned into a view to pick the text overload; int64 and double go
            // to their own overloads.
            if constexpr (std::is_same_v<Held, std::nullptr_t>)
                bindNull(index);
            else if constexpr (std::is_same_v<Held, std::string>)
                bind(index, std::string_view(held));
            else
                bind(index, held);
        },
        value);
}

bool SQLiteStatement::step()
{
    int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // fail() never returns, so control does not fall off the end of this bool function.
    fail(code);
}

void SQLiteStatement::run()
{
    while (step()) { }
}

void SQLiteStatement::reset()
{
    // The code that reset returns repeats the last step's error, which was
    // already thrown.
    sqlite3_reset(m_statement);
    // Clearing sets every parameter back to NULL, so a cached statement lent again does not keep
    // the previous borrower's values.
    sqlite3_clear_bindings(m_statement);
}

int SQLiteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

std::string_view SQLiteStatement::columnName(int column) const
{
    const char* name = sqlite3_column_name(m_statement, column);
    if (!name)
        throw DatabaseError(SQLITE_NOMEM, "out of memory reading a column name");
    return name;
}

int SQLiteStatement::columnType(int column) const
{
    return sqlite3_column_type(m_statement, column);
}

bool SQLiteStatement::columnIsNull(int column) const
{
    return columnType(column) == SQLITE_NULL;
}

std::int64_t SQLiteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SQLiteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

std::string SQLiteStatement::columnText(int column) const
{
    // The text is fetched before its length so that the byte count is that of the converted text.
    // A SQL NULL also gives a null pointer, so only the connection's error code tells out of
    // memory apart from NULL, which reads as an empty string.
    const unsigned char* text = sqlite3_column_text(m_statement, column);
    int length = sqlite3_column_bytes(m_statement, column);
    if (!text) {
        if (sqlite3_errcode(m_connection) == SQLITE_NOMEM)
            throw DatabaseError(SQLITE_NOMEM, "out of memory reading a column");
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

} // namespace kastorel
