// Beginning, committing and rolling back a transaction.
#include "Database/SQLiteTransaction.h"

namespace kastorel {

std::string SQLiteTransaction::beginStatement(TransactionKind kind)
{
    std::string_view name = kind == TransactionKind::Immediate ? "IMMEDIATE" : "DEFERRED";
    return "BEGIN " + std::string(name) + " TRANSACTION";
}

SQLiteTransaction::SQLiteTransaction(SQLiteConnection& connection, TransactionKind kind)
    : m_connection(connection)
{
    static const std::string beginDeferred = beginStatement(TransactionKind::Deferred);
    static const std::string beginImmediate = beginStatement(TransactionKind::Immediate);
    m_connection.executeReused(kind == TransactionKind::Immediate ? beginImmediate : beginDeferred);
}

SQLiteTransaction::~SQLiteTransaction()
{
    // A failed COMMIT may already have ended the transaction; SQLite also
    // rolls back by itself on some errors (out of memory, a full disk).
    if (m_committed || !m_connection.isInTransaction())
        return;
    try {
        m_connection.executeReused(rollbackStatement);
    } catch (...) {
        // The error that brought us here is the one the caller gets.
    }
}

void SQLiteTransaction::commit()
{
    m_connection.executeReused(commitStatement);
    m_committed = true;
}

} // namespace kastorel
