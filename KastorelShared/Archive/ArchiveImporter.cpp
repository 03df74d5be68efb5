// Reading a Brevinor archive and storing its rows as archived captures.
#include "Archive/ArchiveImporter.h"

#include "CanonicalEquivalence.h"
#include "Database/SQLiteConnection.h"
#include "Models/StoredTime.h"

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kastorel {

namespace {

constexpr std::string_view selectRecords = "SELECT imagetimestamp, imagepath, imagetext FROM ocrresults";

// One row of "ocrresults", each value in SQLite's text form.
struct OCRRecord {
    std::optional<std::string> imagetimestamp;
    std::string imagepath;
    std::string imagetext;
};

// Decodes rows by column name; the positions are looked up once.
class OCRRecordDecoder {
public:
    explicit OCRRecordDecoder(const SQLiteStatement& statement)
    {
        for (int column = 0; column < statement.columnCount(); ++column) {
            for (std::size_t key = 0; key < codingKeys.size(); ++key) {
                if (statement.columnName(column) == codingKeys[key])
                    m_columns[key] = column;
            }
        }
    }

    OCRRecord decode(const SQLiteStatement& statement) const
    {
        auto timestamp = column(ImageTimestamp);
        return {
            statement.columnIsNull(timestamp) ? std::nullopt : std::optional(statement.columnText(timestamp)),
            requiredText(statement, ImagePath),
            requiredText(statement, ImageText),
        };
    }

private:
    enum Key { ImageTimestamp, ImagePath, ImageText };
    static constexpr std::array<std::string_view, 3> codingKeys = {"imagetimestamp", "imagepath", "imagetext"};

    int column(Key key) const
    {
        if (!m_columns[key])
            throw ArchiveRecordError("no column " + std::string(codingKeys[key]) + " in the archive's rows");
        return *m_columns[key];
    }

    std::string requiredText(const SQLiteStatement& statement, Key key) const
    {
        int position = column(key);
        if (statement.columnIsNull(position))
            throw ArchiveRecordError("NULL in column " + std::string(codingKeys[key]) + " of the archive");
        return statement.columnText(position);
    }

    std::array<std::optional<int>, 3> m_columns;
};

// Every row, read and decoded before anything is stored, so that one bad
// row anywhere stops the import with nothing half-imported.
std::vector<OCRRecord> readRecords(SQLiteConnection& sourceDB)
{
    auto statement = sourceDB.prepare(selectRecords);
    OCRRecordDecoder decoder(statement);
    std::vector<OCRRecord> records;
    while (statement.step())
        records.push_back(decoder.decode(statement));
    return records;
}

// A path as UTF-8 text (a path's narrow text is the system code page on
// Windows, which cannot hold every name).
std::string utf8Text(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The file name as SQLite must receive it to take it literally: the SQLite
// of most systems reads a name that begins with "file:" as a URI, whose
// query part could change how the file is opened.
std::string literalFileName(const std::filesystem::path& path)
{
    std::string name = utf8Text(path);
    if (name.starts_with("file:"))
        name.insert(0, "./");
    return name;
}

// The whole text as a floating-point number in the C locale's notation
// (decimal or hexadecimal, with exponent, infinity and not-a-number), with
// nothing around it: no white space, no trailing characters.
std::optional<double> wholeFloatingPointNumber(std::string_view text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-'))
        negative = *first++ == '-';
    auto format = std::chars_format::general;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        format = std::chars_format::hex;
    }
    // from_chars takes a minus sign of its own, which would make a second sign.
    if (first != last && (*first == '+' || *first == '-'))
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value, format);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return negative ? -value : value;
}

// The archive's time: seconds since 1970 in any floating-point form. A time
// that is missing, no number, or none that the store can keep (infinite,
// not a number, outside the years it can write) is 1970-01-01 itself.
Timestamp archiveTime(const std::optional<std::string>& imagetimestamp)
{
    const Timestamp epoch {};
    if (!imagetimestamp)
        return epoch;
    auto ts = wholeFloatingPointNumber(*imagetimestamp);
    if (!ts)
        return epoch;
    return StoredTime::fromUnixSeconds(*ts).value_or(epoch);
}

// The image's path below the archive's image folder, resolved by its text
// alone: a leading separator (or drive) does not make the row's path
// absolute, and ".." climbs no higher than the folder, as ".." at the root
// of a file system stays there. Every image lies below the folder; a row
// whose path says otherwise still brings its text, and its path names a
// file inside the folder (most likely none) rather than one outside. The
// row's path is UTF-8 text, and so is the result, on every platform.
std::string imagePathBelow(const std::filesystem::path& screenshotsDir, std::string_view imagepath)
{
    std::filesystem::path below;
    const std::filesystem::path rowPath(std::u8string(imagepath.begin(), imagepath.end()));
    for (const auto& part : rowPath.relative_path()) {
        if (part == "..")
            below = below.parent_path();
        else if (!part.empty() && part != "." && !part.has_root_path())
            below /= part;
    }
    return utf8Text(screenshotsDir / below);
}

// The folder's full path, so that the stored image paths name the images
// from any working folder, and the folder named relatively or in full
// gives the same paths. Only "." and empty parts are dropped: through a
// link, ".." need not lead back to where the name came from.
std::filesystem::path fullPath(const std::filesystem::path& folder)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(folder, error);
    if (error)
        return folder;
    std::filesystem::path clean;
    for (const auto& part : absolute) {
        if (!part.empty() && part != ".")
            clean /= part;
    }
    return clean;
}

} // namespace

std::int64_t ArchiveImporter::importFromBrevinor(const std::filesystem::path& sourceDir,
    const std::shared_ptr<DatabaseManaging>& db, const ProgressHandler& onProgress)
{
    std::vector<OCRRecord> records;
    {
        SQLiteConnection sourceDB(literalFileName(sourceDir / "text.sqlite"), SQLITE_OPEN_READONLY);
        records = readRecords(sourceDB);
    }

    const auto total = static_cast<std::int64_t>(records.size());
    if (total == 0)
        return 0;

    // Paths are matched in canonical form, so that an archive written with
    // decomposed accents still meets the paths stored with precomposed ones.
    std::unordered_set<std::string> existingPaths;
    for (const auto& path : db->fetchImagePaths())
        existingPaths.insert(canonicalForm(path));

    const auto screenshotsDir = fullPath(sourceDir) / "screenshots";
    std::int64_t imported = 0;
    for (std::int64_t idx = 0; idx < total; ++idx) {
        const OCRRecord& record = records[static_cast<std::size_t>(idx)];
        std::string absolutePath = imagePathBelow(screenshotsDir, record.imagepath);
        if (!existingPaths.contains(canonicalForm(absolutePath))) {
            Capture capture(std::nullopt, archiveTime(record.imagetimestamp), 0, std::move(absolutePath),
                std::nullopt, std::nullopt,
                record.imagetext.empty() ? std::nullopt : std::optional(record.imagetext),
                std::nullopt, true);
            db->insert(capture);
            ++imported;
        }
        if (onProgress)
            onProgress(idx + 1, total);
    }
    return imported;
}

} // namespace kastorel
