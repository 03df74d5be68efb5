// One transaction on a connection: begun by the constructor, ended by
// commit(), rolled back by the destructor when it was not committed (a
// statement or the commit itself threw).
#pragma once

#include "Database/SQLiteConnection.h"

namespace kastorel {

enum class TransactionKind { Deferred, Immediate };

class SQLiteTransaction {
public:
    SQLiteTransaction(SQLiteConnection& connection, TransactionKind kind);
    ~SQLiteTransaction();
    SQLiteTransaction(const SQLiteTransaction&) = delete;
    SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;

    void commit();

    // "BEGIN " + kind + " TRANSACTION".
    static std::string beginStatement(TransactionKind kind);
    static constexpr std::string_view commitStatement = "COMMIT TRANSACTION";
    static constexpr std::string_view rollbackStatement = "ROLLBACK TRANSACTION";

private:
    SQLiteConnection& m_connection;
    bool m_committed = false;
};

} // namespace kastorel
