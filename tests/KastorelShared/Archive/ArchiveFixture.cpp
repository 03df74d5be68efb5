// Building archive files and the watched store.
#include "ArchiveFixture.h"

#include "Database/SQLiteConnection.h"

#include <sqlite3.h>

#include <ostream>

namespace kastorel::testing {

// Makes the "screenshots" folder inside the temporary directory, so the paths that imagePath()
// builds point into a folder that exists.
ArchiveFolder::ArchiveFolder()
{
    std::filesystem::create_directory(path() / "screenshots");
}

// Builds the absolute path that a row's imagepath should end up as in the store. For example,
// "2023/a.png" becomes <folder>/screenshots/2023/a.png.
std::string ArchiveFolder::imagePath(const std::string& imagepath) const
{
    // The importer writes the path in UTF-8 with the platform's own separators.
    std::filesystem::path below(std::u8string(imagepath.begin(), imagepath.end()));
    // The bytes are first taken as UTF-8 through std::u8string, so they are not read in the
    // locale's narrow encoding. make_preferred() then turns '/' into the platform's own separator.
    // The result is handed back as the same UTF-8 bytes.
    const std::u8string text = (path() / "screenshots" / below.make_preferred()).u8string();
    return std::string(text.begin(), text.end());
}

// Runs the given statements as they are against "text.sqlite", creating the file if needed; tests
// use it for archives that lack the table or a column.
void ArchiveFolder::writeSchema(const std::string& sql) const
{
    SQLiteConnection connection((path() / "text.sqlite").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    connection.execute(sql);
}

void ArchiveFolder::write(const std::vector<ArchiveRow>& rows) const
{
    SQLiteConnection connection((path() / "text.sqlite").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // No type affinity on the three columns, so that every value stays as
    // the test stored it: text that looks like a number included.
    connection.execute("CREATE TABLE ocrresults (id INTEGER PRIMARY KEY, imagetext, width INTEGER, "
                       "imagepath, imagetimestamp)");
    // width is always 640, a column the importer does not read. Each row value is bound as its
    // SQLiteValue holds it, so text, integers, reals and null keep their type.
    auto insert = connection.prepare(
        "INSERT INTO ocrresults (imagetimestamp, imagepath, imagetext, width) VALUES (?, ?, ?, 640)");
    for (const auto& row : rows) {
        insert.bind(1, row.imagetimestamp);
        insert.bind(2, row.imagepath);
        insert.bind(3, row.imagetext);
        insert.run();
        // Resets the prepared statement after each run so it can be bound and run again for the
        // next row.
        insert.reset();
    }
}

// m_inserts is raised before the check, so the failing insert is counted too: with failingInsert =
// 2, the second insert throws and inserts() is 2. The default of 0 never matches, because the
// first insert already makes the count 1.
void WatchedStore::insert(Capture& capture)
{
    ++m_calls;
    if (++m_inserts == failingInsert)
        std::rethrow_exception(error);
    m_store->insert(capture);
}

// Each pass-through adds to m_calls, so calls() == 0 shows that the importer never touched the
// store.
std::vector<Capture> WatchedStore::search(std::string_view query)
{
    ++m_calls;
    return m_store->search(query);
}

std::vector<Capture> WatchedStore::fetchRecent(std::int64_t limit)
{
    ++m_calls;
    return m_store->fetchRecent(limit);
}

std::vector<std::string> WatchedStore::deleteOlderThan(double seconds)
{
    ++m_calls;
    return m_store->deleteOlderThan(seconds);
}

std::int64_t WatchedStore::totalDiskSize(const std::filesystem::path& directory)
{
    ++m_calls;
    return m_store->totalDiskSize(directory);
}

// The call is counted even when failFetch makes it throw before reaching the store.
std::set<std::string> WatchedStore::fetchImagePaths()
{
    ++m_calls;
    if (failFetch)
        std::rethrow_exception(error);
    return m_store->fetchImagePaths();
}

// Lets gtest print a Progress as "(handled, total)" in failure messages.
void PrintTo(const Progress& progress, std::ostream* out)
{
    *out << "(" << progress.handled << ", " << progress.total << ")";
}

} // namespace kastorel::testing
