// Turning SQLite's result codes into exceptions.
#include "Database/DatabaseError.h"

#include <sqlite3.h>

namespace kastorel {

DatabaseError::DatabaseError(int extendedCode, const std::string& message)
    : std::runtime_error(message)
    , m_extendedCode(extendedCode)
{
}

DatabaseError DatabaseError::fromConnection(sqlite3* connection, int returnedCode)
{
    // Without a connection (out of memory at open) only the code is known.
    if (!connection)
        return DatabaseError(returnedCode, sqlite3_errstr(returnedCode));
    return DatabaseError(returnedCode, sqlite3_errmsg(connection));
}

LaterVersionStoreError::LaterVersionStoreError(const std::string& message)
    : DatabaseError(SQLITE_ERROR, message)
{
}

} // namespace kastorel
