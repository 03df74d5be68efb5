// Shared pieces of the store's tests: records to insert, a store on a real
// file or in memory, a plain connection to look at the file beside it, and
// a recorder of the statements SQLite receives.
#pragma once

#include "Database/DatabaseManager.h"
#include "Database/SQLiteConnection.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kastorel::testing {

// A time from its stored text; the test fails on a bad text.
Timestamp storedTime(std::string_view text);

// The stored text of the time `age` ago.
std::string timeAgo(std::chrono::microseconds age);

// The ids of the records, in their order.
std::vector<std::int64_t> idsOf(const std::vector<Capture>& captures);

Capture makeCapture(std::string_view time, std::optional<std::string> ocrText = std::nullopt,
    std::string imagePath = "captures/a.jpg");

// A plain read-write connection, for looking at a store's file or setting
// one up as another writer would have left it.
std::unique_ptr<SQLiteConnection> openPlainConnection(const std::filesystem::path& path);

// The single value of a one-row, one-column query, as text.
std::string queryText(SQLiteConnection& connection, const std::string& sql);
std::int64_t queryInteger(SQLiteConnection& connection, const std::string& sql);

// Descriptors of this process open on the file: each connection holds one.
int descriptorsOpenOn(const std::filesystem::path& file);

class StatementRecorder {
public:
    explicit StatementRecorder(DatabaseManager& store);
    ~StatementRecorder();
    std::vector<std::string> statements() const;
    void clear();

private:
    DatabaseManager& m_store;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_statements;
};

enum class StoreKind { File, Memory };
std::string PrintToString(StoreKind kind);

// A fresh store of either kind for each test.
class StoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override;
    bool onFile() const { return GetParam() == StoreKind::File; }
    std::filesystem::path databasePath() const { return m_folder / "captures.sqlite"; }

    TemporaryDirectory m_folder;
    std::unique_ptr<DatabaseManager> m_store;
};

} // namespace kastorel::testing
