// Which failures to open a file store are worth trying again.
#include "Database/PassingOpenFailure.h"

#include "Database/DatabaseError.h"

#include <sqlite3.h>

#include <filesystem>
#include <new>

namespace kastorel {

bool isPassingOpenFailure(const std::exception& error)
{
    if (dynamic_cast<const LaterVersionStoreError*>(&error))
        return false;
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error)) {
        switch (database->primaryCode()) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
        case SQLITE_PERM:
            return true;
        default:
            return false;
        }
    }
    // The size of the "-wal" file could not be read; memory ran out.
    return dynamic_cast<const std::filesystem::filesystem_error*>(&error)
        || dynamic_cast<const std::bad_alloc*>(&error);
}

} // namespace kastorel
