/*
 * Helpers here use gtest's non-fatal EXPECT checks, so a bad time text or a query with no row
 * marks the test failed while the helper still returns a value and the test carries on.
 * StatementRecorder hooks the store's statement observer for its own lifetime and unhooks it in
 * its destructor, so it must not outlive the store it was given. StoreTest::SetUp builds a new
 * store for each test, on the folder's file or, given no path, in memory, as the parameter
 * chooses.
 */
#include "StoreTestSupport.h"

#include "Models/StoredTime.h"

#include <sqlite3.h>

namespace kastorel::testing {

Timestamp storedTime(std::string_view text)
{
    auto time = StoredTime::parse(text);
    EXPECT_TRUE(time) << text;
    // After a failed parse the caller gets a default-constructed Timestamp.
    return time.value_or(Timestamp{});
}

std::string timeAgo(std::chrono::microseconds age)
{
    return StoredTime::format(currentTimestamp() - age);
}

std::vector<std::int64_t> idsOf(const std::vector<Capture>& captures)
{
    std::vector<std::int64_t> ids;
    // A record without an id shows as -1, so the list keeps one entry per record, in order.
    for (const auto& capture : captures)
        ids.push_back(capture.id.value_or(-1));
    return ids;
}

Capture makeCapture(std::string_view time, std::optional<std::string> ocrText, std::string imagePath)
{
    Capture capture(storedTime(time), 1, std::move(imagePath), false);
    capture.ocrText = std::move(ocrText);
    return capture;
}

std::unique_ptr<SQLiteConnection> openPlainConnection(const std::filesystem::path& path)
{
    return std::make_unique<SQLiteConnection>(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

std::string queryText(SQLiteConnection& connection, const std::string& sql)
{
    auto statement = connection.prepare(sql);
    EXPECT_TRUE(statement.step()) << sql;
    return statement.columnText(0);
}

std::int64_t queryInteger(SQLiteConnection& connection, const std::string& sql)
{
    auto statement = connection.prepare(sql);
    EXPECT_TRUE(statement.step()) << sql;
    return statement.columnInt64(0);
}

int descriptorsOpenOn(const std::filesystem::path& file)
{
    namespace fs = std::filesystem;
    int count = 0;
    std::error_code error;
    // Errors go into error codes instead of being thrown, so a file that cannot be resolved or an
    // unreadable /proc/self/fd gives a count instead of an exception.
    auto target = fs::canonical(file, error);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        // Each entry under /proc/self/fd is a link to what that descriptor has open; the link's
        // own error is checked so an entry that fails to read is not counted.
        if (fs::read_symlink(entry.path(), linkError) == target && !linkError)
            ++count;
    }
    return count;
}

StatementRecorder::StatementRecorder(DatabaseManager& store) : m_store(store)
{
    m_store.observeStatements([this](std::string_view sql) {
        // The mutex lets the observer append while a test reads or clears the list.
        std::lock_guard lock(m_mutex);
        m_statements.emplace_back(sql);
    });
}

StatementRecorder::~StatementRecorder()
{
    m_store.observeStatements(nullptr);
}

std::vector<std::string> StatementRecorder::statements() const
{
    std::lock_guard lock(m_mutex);
    // A copy is returned so the caller can look at it without holding the lock.
    return m_statements;
}

void StatementRecorder::clear()
{
    std::lock_guard lock(m_mutex);
    m_statements.clear();
}

std::string PrintToString(StoreKind kind)
{
    // Any kind other than File prints as Memory.
    return kind == StoreKind::File ? "File" : "Memory";
}

void StoreTest::SetUp()
{
    std::optional<std::string> path;
    if (onFile())
        path = databasePath().string();
    m_store = std::make_unique<DatabaseManager>(path);
}

} // namespace kastorel::testing
