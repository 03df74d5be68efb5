// One prepared SQLite statement, finalised when it goes out of scope.
//
// Binding is 1-based as in SQLite; columns are 0-based. Every failure
// throws DatabaseError with the connection's code and message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace kastorel {

// A value as it is bound to a statement: NULL, INTEGER, REAL or TEXT.
using SQLiteValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class SQLiteStatement {
public:
    SQLiteStatement(sqlite3* connection, std::string_view sql);
    ~SQLiteStatement();
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&&) = delete;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    void bindNull(int index);
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, std::string_view text);
    void bind(int index, const SQLiteValue& value);

    // Runs the statement up to its next row: true when a row is ready to
    // be read, false when the statement is done.
    bool step();
    // Steps through to the end, ignoring any rows.
    void run();
    // Makes the statement ready to run again, with no values bound.
    void reset();

    int columnCount() const;
    std::string_view columnName(int column) const;
    // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_BLOB.
    int columnType(int column) const;
    bool columnIsNull(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    // SQLite's text conversion of the value: numbers become decimal text.
    std::string columnText(int column) const;

    sqlite3_stmt* handle() const { return m_statement; }

private:
    [[noreturn]] void fail(int code) const;

    sqlite3* m_connection;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace kastorel
