// Archive folders as the earlier application leaves them, made for one
// test: "text.sqlite" with a table "ocrresults" and the rows a test gives,
// and stores that watch or break the importer's calls.
#pragma once

#include "Database/DatabaseManager.h"
#include "Database/SQLiteStatement.h"
#include "support/TemporaryDirectory.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kastorel::testing {

struct ArchiveRow {
    SQLiteValue imagetimestamp;
    SQLiteValue imagepath;
    SQLiteValue imagetext;
};

class ArchiveFolder {
public:
    ArchiveFolder();

    const std::filesystem::path& path() const { return m_folder.path(); }
    // Where the importer puts a row's image path.
    std::string imagePath(const std::string& imagepath) const;

    // Makes "text.sqlite" with "ocrresults" as the earlier application had
    // it, with columns of its own around the three that are read, and the
    // rows in the order given.
    void write(const std::vector<ArchiveRow>& rows) const;
    // Makes "text.sqlite" from the statements alone.
    void writeSchema(const std::string& sql) const;

private:
    TemporaryDirectory m_folder;
};

// The capture store, passed through, counting the importer's calls; the
// insert numbered `failingInsert` (from 1) and, if asked, fetchImagePaths()
// throw `error` instead of reaching the store.
class WatchedStore final : public DatabaseManaging {
public:
    explicit WatchedStore(std::shared_ptr<DatabaseManaging> store) : m_store(std::move(store)) { }

    void insert(Capture& capture) override;
    std::vector<Capture> search(std::string_view query) override;
    std::vector<Capture> fetchRecent(std::int64_t limit) override;
    std::vector<std::string> deleteOlderThan(double seconds) override;
    std::int64_t totalDiskSize(const std::filesystem::path& directory) override;
    std::set<std::string> fetchImagePaths() override;
    bool holdsEveryStoredRecord() override { return m_store->holdsEveryStoredRecord(); }

    int calls() const { return m_calls; }
    int inserts() const { return m_inserts; }

    int failingInsert = 0;
    bool failFetch = false;
    std::exception_ptr error;

private:
    std::shared_ptr<DatabaseManaging> m_store;
    int m_calls = 0;
    int m_inserts = 0;
};

struct Progress {
    std::int64_t handled;
    std::int64_t total;
    friend bool operator==(const Progress&, const Progress&) = default;
};
void PrintTo(const Progress& progress, std::ostream* out);

} // namespace kastorel::testing
