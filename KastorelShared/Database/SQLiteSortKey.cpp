// SQLite's ordering of column values of different storage classes.
#include "Database/SQLiteSortKey.h"

#include <sqlite3.h>

namespace kastorel {

SQLiteSortKey SQLiteSortKey::fromColumn(const SQLiteStatement& statement, int column)
{
    SQLiteSortKey key;
    switch (statement.columnType(column)) {
    case SQLITE_INTEGER:
        key.m_class = Class::Number;
        key.m_isInteger = true;
        // An integer also keeps its long double value so it can be compared with a real. For 3
        // against 2.5, the real branch is taken and 2.5 sorts first.
        key.m_integer = statement.columnInt64(column);
        key.m_real = static_cast<long double>(key.m_integer);
        break;
    case SQLITE_FLOAT:
        key.m_class = Class::Number;
        key.m_real = statement.columnDouble(column);
        break;
    case SQLITE_TEXT:
        key.m_class = Class::Text;
        key.m_bytes = statement.columnText(column);
        break;
    case SQLITE_BLOB: {
        key.m_class = Class::Blob;
        auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.handle(), column));
        // A zero-length blob gives a null pointer, which is swapped for an empty literal because
        // the byte count is then 0.
        key.m_bytes.assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement.handle(), column)));
        break;
    }
    default:
        break;
    }
    return key;
}

bool operator<(const SQLiteSortKey& a, const SQLiteSortKey& b)
{
    using Class = SQLiteSortKey::Class;
    // The enumerators' order (Null, Number, Text, Blob) gives the ordering between storage
    // classes.
    if (a.m_class != b.m_class)
        return a.m_class < b.m_class;
    switch (a.m_class) {
    case Class::Null:
        return false;
    case Class::Number:
        // Two integers compare as int64, so 2^53 and 2^53 + 1, which a double cannot tell apart,
        // still sort apart.
        if (a.m_isInteger && b.m_isInteger)
            return a.m_integer < b.m_integer;
        return a.m_real < b.m_real;
    case Class::Text:
    case Class::Blob:
        // std::string compares bytes as unsigned char, shorter prefix first:
        // memcmp's order, as BINARY collation and blobs use.
        return a.m_bytes < b.m_bytes;
    }
    return false;
}

} // namespace kastorel
