// The error that the capture store throws for everything SQLite refuses:
// it carries SQLite's extended result code and message unchanged, so that
// a caller (or a test) can tell a busy database from a broken one.
#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace kastorel {

class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int extendedCode, const std::string& message);

    // The error that SQLite last recorded on the connection, under the code
    // that the failing call returned.
    static DatabaseError fromConnection(sqlite3* connection, int returnedCode);

    // The full code (SQLITE_BUSY_SNAPSHOT, SQLITE_CONSTRAINT_PRIMARYKEY...).
    int extendedCode() const { return m_extendedCode; }
    // Its low byte: the primary code (SQLITE_BUSY, SQLITE_CONSTRAINT...).
    int primaryCode() const { return m_extendedCode & 0xff; }

private:
    int m_extendedCode;
};

// A store file that records migrations this version does not know: a later
// version of the program has changed its schema, and what this one would
// write there could only do harm. The file is refused and left as it is.
class LaterVersionStoreError : public DatabaseError {
public:
    explicit LaterVersionStoreError(const std::string& message);
};

} // namespace kastorel
