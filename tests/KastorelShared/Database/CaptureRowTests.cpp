// A Capture to its nine column values, and a row back to a Capture with
// every way a stored value can fail to be read.
#include "Database/CaptureRow.h"
#include "Models/StoredTime.h"
#include "StoreTestSupport.h"

#include <sqlite3.h>

#include <functional>
#include <map>

namespace kastorel::testing {
namespace {

// The capture's time is 14:07:09.999 plus 600 microseconds, which is 14:07:09.999600. It is
// written as "14:07:09.999", so the extra microseconds are dropped, not rounded; rounding would
// have carried the time to 14:07:10.000.
TEST(CaptureRowValuesTest, AbsentFieldsBecomeNullAndTheTimeIsCutToTheMillisecond)
{
    // 4294967295 is the largest unsigned 32-bit value. The expected row stores it as a 64-bit
    // integer without loss.
    Capture capture(storedTime("2024-03-05 14:07:09.999") + std::chrono::microseconds(600), 4294967295u,
        "captures/x.jpg", false);
    auto values = captureRowValues(capture);
    // The column order here is id, capturedAt, displayID, imagePath, appName, appBundle, ocrText,
    // aiSummary, isArchived. An absent id and absent optional texts become nullptr, and false
    // becomes the integer 0.
    std::array<SQLiteValue, 9> expected = {nullptr, std::string("2024-03-05 14:07:09.999"),
        std::int64_t{4294967295}, std::string("captures/x.jpg"), nullptr, nullptr, nullptr, nullptr,
        std::int64_t{0}};
    EXPECT_EQ(values, expected);
}

TEST(CaptureRowValuesTest, PresentFieldsKeepTheirValuesAndEmptyTextStaysText)
{
    // ocrText is given as an empty string. It must come back as text "" and not as NULL, so
    // emptiness and absence stay distinct.
    Capture capture(42, storedTime("2024-01-01 00:30:00"), 0, "/archive/a.png", "Name", "bundle", "",
        "summary", true);
    auto values = captureRowValues(capture);
    // A time with whole seconds still gains ".000", so every stored time carries three fractional
    // digits.
    std::array<SQLiteValue, 9> expected = {std::int64_t{42}, std::string("2024-01-01 00:30:00.000"),
        std::int64_t{0}, std::string("/archive/a.png"), std::string("Name"), std::string("bundle"),
        std::string(""), std::string("summary"), std::int64_t{1}};
    EXPECT_EQ(values, expected);
}

// Each case replaces (or, with no expression, leaves out) one column of a
// good row; a case without a check expects the read to fail.
struct RowCase {
    // The name is used as the test's name suffix.
    const char* name;
    // A key of goodRow. "none" matches no key, so the row is left exactly as it is.
    const char* column;
    // A SQL expression put in place of the column's value. nullptr leaves the column out of the
    // SELECT entirely.
    const char* expression;
    // Checks the Capture that was read. An empty function means the read is expected to throw
    // CaptureRowError.
    std::function<void(const Capture&)> check;
};

// std::map orders its keys alphabetically, so the SELECT lists aiSummary first and isArchived
// last, not in the capture's field order. The reader must therefore find columns by name, not by
// position.
const std::map<std::string, std::string> goodRow = {
    {"id", "1"},
    {"capturedAt", "'2024-03-05 14:07:09.999'"},
    {"displayID", "7"},
    {"imagePath", "'p.jpg'"},
    {"appName", "NULL"},
    {"appBundle", "NULL"},
    {"ocrText", "NULL"},
    {"aiSummary", "NULL"},
    {"isArchived", "0"},
};

// Builds a SELECT with no FROM clause, so the statement yields exactly one row of constant values.
std::string selectFor(const RowCase& rowCase)
{
    std::string sql = "SELECT ";
    bool first = true;
    for (const auto& [column, expression] : goodRow) {
        std::string value = expression;
        if (column == rowCase.column) {
            // With no replacement expression, the column is skipped, so the row lacks that name
            // altogether.
            if (!rowCase.expression)
                continue;
            value = rowCase.expression;
        }
        // A separator goes before every column except the first.
        sql += (first ? "" : ", ") + value + " AS " + column;
        first = false;
    }
    return sql;
}

class CaptureRowReadTest : public ::testing::TestWithParam<RowCase> { };

TEST_P(CaptureRowReadTest, ReadsOrFailsAsTheValueDemands)
{
    // The in-memory database is only used to evaluate constant expressions; no table is created.
    SQLiteConnection connection(":memory:", SQLITE_OPEN_READWRITE);
    auto statement = connection.prepare(selectFor(GetParam()));
    ASSERT_TRUE(statement.step());
    // The reader is built outside EXPECT_THROW. A missing required column must therefore fail in
    // read(), not when the reader is constructed.
    CaptureRowReader reader(statement);
    if (!GetParam().check) {
        EXPECT_THROW(reader.read(statement), CaptureRowError);
        return;
    }
    GetParam().check(reader.read(statement));
}

auto timeIs(const char* text)
{
    // The lambda keeps the pointer it is given. Every caller passes a string literal, which lives
    // for the whole program.
    return [text](const Capture& c) { EXPECT_EQ(c.capturedAt, storedTime(text)); };
}

// The cases follow SQLite's own conversions. '12abc' gives 12 from its leading digits. An integer
// time counts seconds from 1970, so 60 gives 00:01:00 and 60.25 gives 00:01:00.250. 10000000000000
// seconds is about 317,000 years and is rejected. displayID 4294967296 is one more than the
// largest unsigned 32-bit value and fails, as does -1. Any nonzero isArchived, such as 2, reads as
// true.
INSTANTIATE_TEST_SUITE_P(Values, CaptureRowReadTest,
    ::testing::Values(
        RowCase{"GoodRow", "none", nullptr,
            [](const Capture& c) {
                // GoodRow names column "none", so all nine goodRow expressions are used unchanged.
                EXPECT_EQ(c.id, 1);
                EXPECT_EQ(StoredTime::format(c.capturedAt), "2024-03-05 14:07:09.999");
                EXPECT_EQ(c.displayID, 7u);
                EXPECT_EQ(c.imagePath, "p.jpg");
                // NULL in any optional text column must give an empty optional.
                EXPECT_FALSE(c.appName || c.appBundle || c.ocrText || c.aiSummary);
                EXPECT_FALSE(c.isArchived);
            }},
        RowCase{"IdMissing", "id", nullptr, [](const Capture& c) { EXPECT_FALSE(c.id); }},
        RowCase{"IdNull", "id", "NULL", [](const Capture& c) { EXPECT_FALSE(c.id); }},
        RowCase{"IdTextConverted", "id", "'12abc'", [](const Capture& c) { EXPECT_EQ(c.id, 12); }},
        RowCase{"CapturedAtMissing", "capturedAt", nullptr, nullptr},
        RowCase{"CapturedAtNull", "capturedAt", "NULL", nullptr},
        RowCase{"CapturedAtDateAlone", "capturedAt", "'2024-03-05'", timeIs("2024-03-05 00:00:00.000")},
        RowCase{"CapturedAtWithZone", "capturedAt", "'2024-03-05T14:07:09Z'", timeIs("2024-03-05 14:07:09")},
        RowCase{"CapturedAtInteger", "capturedAt", "60", timeIs("1970-01-01 00:01:00")},
        RowCase{"CapturedAtReal", "capturedAt", "60.25", timeIs("1970-01-01 00:01:00.250")},
        RowCase{"CapturedAtIntegerBeyondTheYears", "capturedAt", "10000000000000", nullptr},
        RowCase{"CapturedAtTimeOfDayOnly", "capturedAt", "'14:07'", nullptr},
        RowCase{"CapturedAtBlob", "capturedAt", "X'32303234'", nullptr},
        RowCase{"DisplayIDMissing", "displayID", nullptr, nullptr},
        RowCase{"DisplayIDNull", "displayID", "NULL", nullptr},
        RowCase{"DisplayIDLargest", "displayID", "4294967295",
            [](const Capture& c) { EXPECT_EQ(c.displayID, 4294967295u); }},
        RowCase{"DisplayIDNegative", "displayID", "-1", nullptr},
        RowCase{"DisplayIDTooLarge", "displayID", "4294967296", nullptr},
        RowCase{"DisplayIDText", "displayID", "'3 displays'", [](const Capture& c) { EXPECT_EQ(c.displayID, 3u); }},
        RowCase{"ImagePathMissing", "imagePath", nullptr, nullptr},
        RowCase{"ImagePathNull", "imagePath", "NULL", nullptr},
        RowCase{"ImagePathNumber", "imagePath", "12", [](const Capture& c) { EXPECT_EQ(c.imagePath, "12"); }},
        RowCase{"AppNameMissing", "appName", nullptr, [](const Capture& c) { EXPECT_FALSE(c.appName); }},
        RowCase{"AppBundleNumber", "appBundle", "5", [](const Capture& c) { EXPECT_EQ(c.appBundle, "5"); }},
        RowCase{"OcrTextEmptyStaysEmpty", "ocrText", "''", [](const Capture& c) { EXPECT_EQ(c.ocrText, ""); }},
        RowCase{"AiSummaryText", "aiSummary", "'sum'", [](const Capture& c) { EXPECT_EQ(c.aiSummary, "sum"); }},
        RowCase{"IsArchivedMissing", "isArchived", nullptr, nullptr},
        RowCase{"IsArchivedNull", "isArchived", "NULL", nullptr},
        RowCase{"IsArchivedTwoIsTrue", "isArchived", "2", [](const Capture& c) { EXPECT_TRUE(c.isArchived); }},
        RowCase{"IsArchivedOne", "isArchived", "1", [](const Capture& c) { EXPECT_TRUE(c.isArchived); }}),
    [](const auto& info) { return info.param.name; });

// Columns named in any letter case are accepted. The unknown "other" column is ignored. appName,
// appBundle and aiSummary may be left out altogether.
TEST(CaptureRowReadTest, MatchesColumnNamesWithoutRegardToCaseAndIgnoresOthers)
{
    SQLiteConnection connection(":memory:", SQLITE_OPEN_READWRITE);
    auto statement = connection.prepare("SELECT 'extra' AS other, 9 AS ID, '2024-03-05' AS CAPTUREDAT, "
                                        "2 AS DisplayId, 'q' AS IMAGEPATH, 'x' AS OCRTEXT, 1 AS isarchived");
    // readCaptures steps through every row of the statement and returns one Capture per row.
    auto captures = readCaptures(statement);
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].id, 9);
    EXPECT_EQ(captures[0].displayID, 2u);
    EXPECT_EQ(captures[0].imagePath, "q");
    EXPECT_EQ(captures[0].ocrText, "x");
    EXPECT_TRUE(captures[0].isArchived);
}

TEST(CaptureRowReadTest, OneBadRowFailsTheWholeList)
{
    SQLiteConnection connection(":memory:", SQLITE_OPEN_READWRITE);
    // A sub-select from VALUES names its columns column1 to column5; the aliases give them capture
    // names. The second row's '14:07' is a time of day alone, which CapturedAtTimeOfDayOnly shows
    // is rejected.
    auto statement = connection.prepare(
        "SELECT column1 AS id, column2 AS capturedAt, column3 AS displayID, column4 AS imagePath, "
        "column5 AS isArchived FROM (VALUES (1, '2024-03-05', 1, 'a', 0), (2, '14:07', 1, 'b', 0))");
    // The throw means no partial list is returned, even though the first row is good.
    EXPECT_THROW(readCaptures(statement), CaptureRowError);
}

} // namespace
} // namespace kastorel::testing
