// A column value kept for sorting in the order that SQLite's ORDER BY
// gives it: NULL first, then numbers by value, then texts byte by byte
// (the BINARY collation), then blobs.
//
// The search sorts its matches in memory with it rather than in SQL:
// SQLite's sorter would carry every row's whole text through temporary
// files, which makes a word found in most rows several times slower.
#pragma once

#include "Database/SQLiteStatement.h"

#include <cstdint>
#include <string>

namespace kastorel {

class SQLiteSortKey {
public:
    static SQLiteSortKey fromColumn(const SQLiteStatement& statement, int column);

    friend bool operator<(const SQLiteSortKey& a, const SQLiteSortKey& b);

private:
    enum class Class { Null, Number, Text, Blob };

    Class m_class = Class::Null;
    bool m_isInteger = false;
    std::int64_t m_integer = 0;
    long double m_real = 0;
    std::string m_bytes;
};

} // namespace kastorel
