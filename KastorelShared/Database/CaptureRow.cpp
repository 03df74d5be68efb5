// The row conversions of Capture.
#include "Database/CaptureRow.h"

#include "Models/StoredTime.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace kastorel {

namespace {

enum Field { Id, CapturedAt, DisplayID, ImagePath, AppName, AppBundle, OcrText, AiSummary, IsArchived };

bool equalIgnoringASCIICase(std::string_view a, std::string_view b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [&](unsigned char x, unsigned char y) { return lower(x) == lower(y); });
}

SQLiteValue optionalText(const std::optional<std::string>& text)
{
    if (!text)
        return nullptr;
    return *text;
}

[[noreturn]] void failField(Field field, std::string_view problem)
{
    throw CaptureRowError(
        "cannot read column " + std::string(captureColumnNames[field]) + ": " + std::string(problem));
}

// Where a field must have a value: the column must exist and not be NULL.
int requiredColumn(const SQLiteStatement& statement, std::optional<int> column, Field field)
{
    if (!column)
        failField(field, "no such column in the row");
    if (statement.columnIsNull(*column))
        failField(field, "NULL");
    return *column;
}

std::optional<std::string> optionalTextColumn(const SQLiteStatement& statement, std::optional<int> column)
{
    if (!column || statement.columnIsNull(*column))
        return std::nullopt;
    return statement.columnText(*column);
}

Timestamp readTime(const SQLiteStatement& statement, int column)
{
    std::optional<Timestamp> time;
    switch (statement.columnType(column)) {
    case SQLITE_INTEGER:
        time = StoredTime::fromUnixSeconds(statement.columnInt64(column));
        break;
    case SQLITE_FLOAT:
        time = StoredTime::fromUnixSeconds(statement.columnDouble(column));
        break;
    case SQLITE_TEXT:
        time = StoredTime::parse(statement.columnText(column));
        break;
    default:
        break;
    }
    if (!time)
        failField(CapturedAt, "not a time");
    return *time;
}

} // namespace

std::array<SQLiteValue, 9> captureRowValues(const Capture& capture)
{
    return {
        capture.id ? SQLiteValue(*capture.id) : SQLiteValue(nullptr),
        StoredTime::format(capture.capturedAt),
        static_cast<std::int64_t>(capture.displayID),
        capture.imagePath,
        optionalText(capture.appName),
        optionalText(capture.appBundle),
        optionalText(capture.ocrText),
        optionalText(capture.aiSummary),
        std::int64_t{capture.isArchived ? 1 : 0},
    };
}

CaptureRowReader::CaptureRowReader(const SQLiteStatement& statement)
{
    for (int column = statement.columnCount() - 1; column >= 0; --column) {
        // Scanning backwards lets the first of two equal names win.
        std::string_view name = statement.columnName(column);
        for (std::size_t field = 0; field < captureColumnNames.size(); ++field) {
            if (equalIgnoringASCIICase(name, captureColumnNames[field]))
                m_columns[field] = column;
        }
    }
}

Capture CaptureRowReader::read(const SQLiteStatement& statement) const
{
    std::optional<std::int64_t> id;
    if (m_columns[Id] && !statement.columnIsNull(*m_columns[Id]))
        id = statement.columnInt64(*m_columns[Id]);

    Timestamp capturedAt = readTime(statement, requiredColumn(statement, m_columns[CapturedAt], CapturedAt));

    std::int64_t display = statement.columnInt64(requiredColumn(statement, m_columns[DisplayID], DisplayID));
    if (display < 0 || display > std::numeric_limits<std::uint32_t>::max())
        failField(DisplayID, "outside 0 to 4294967295");

    std::string imagePath = statement.columnText(requiredColumn(statement, m_columns[ImagePath], ImagePath));
    auto appName = optionalTextColumn(statement, m_columns[AppName]);
    auto appBundle = optionalTextColumn(statement, m_columns[AppBundle]);
    auto ocrText = optionalTextColumn(statement, m_columns[OcrText]);
    auto aiSummary = optionalTextColumn(statement, m_columns[AiSummary]);
    bool isArchived = statement.columnInt64(requiredColumn(statement, m_columns[IsArchived], IsArchived)) != 0;

    return Capture(id, capturedAt, static_cast<std::uint32_t>(display), std::move(imagePath),
        std::move(appName), std::move(appBundle), std::move(ocrText), std::move(aiSummary), isArchived);
}

std::vector<Capture> readCaptures(SQLiteStatement& statement)
{
    CaptureRowReader reader(statement);
    std::vector<Capture> captures;
    while (statement.step())
        captures.push_back(reader.read(statement));
    return captures;
}

} // namespace kastorel
