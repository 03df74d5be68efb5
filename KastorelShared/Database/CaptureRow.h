// How a Capture becomes a row of "captures" and how a row becomes a
// Capture again.
//
// Writing gives the nine column values in field order, NULL for every
// absent optional (the id included). Reading matches columns by name
// without regard to letter case, ignores columns it does not know, and
// throws CaptureRowError at the first field it cannot read, so that the
// whole read fails rather than returning part of a list.
#pragma once

#include "Database/SQLiteStatement.h"
#include "Models/Capture.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kastorel {

inline constexpr std::array<std::string_view, 9> captureColumnNames = {"id", "capturedAt",
    "displayID", "imagePath", "appName", "appBundle", "ocrText", "aiSummary", "isArchived"};

class CaptureRowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The nine values that an INSERT binds, in column order.
std::array<SQLiteValue, 9> captureRowValues(const Capture& capture);

// Reads records from the rows of one statement. The column positions are
// looked up once, from the statement's column names.
class CaptureRowReader {
public:
    explicit CaptureRowReader(const SQLiteStatement& statement);

    // The record in the row on which the statement stands.
    Capture read(const SQLiteStatement& statement) const;

    // Where capturedAt stands in the row, if anywhere.
    std::optional<int> capturedAtColumn() const { return m_columns[1]; }

private:
    std::array<std::optional<int>, 9> m_columns;
};

// Steps the statement to its end and reads every row.
std::vector<Capture> readCaptures(SQLiteStatement& statement);

} // namespace kastorel
