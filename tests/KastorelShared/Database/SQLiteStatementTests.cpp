// The thin statement wrapper: values go to SQLite as the type they are.
#include "Database/SQLiteConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kastorel::testing {
namespace {

TEST(SQLiteStatementTest, AnEmptyTextIsBoundAsTextWhereverItsBytesLie)
{
    SQLiteConnection connection(":memory:", SQLITE_OPEN_READWRITE);
    auto statement = connection.prepare("SELECT typeof(?1), length(?1)");
    const std::string empty;
    for (std::string_view text : {std::string_view(), std::string_view(empty), std::string_view("abc", 0)}) {
        statement.bind(1, text);
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.columnText(0), "text");
        EXPECT_EQ(statement.columnInt64(1), 0);
        statement.reset();
    }
}

} // namespace
} // namespace kastorel::testing
