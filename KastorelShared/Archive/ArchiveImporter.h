// Copies the OCR records of a Brevinor archive folder into the capture
// store as archived captures.
//
// The folder holds the SQLite database "text.sqlite", whose table
// "ocrresults" names one image below the folder "screenshots" per row. Each
// row whose image path is not yet stored becomes one Capture that points at
// the archive's image where it lies, by its full path, always below the
// folder "screenshots"; no image is copied or even looked at. The archive
// is only read, and everything in it is handled as data.
#pragma once

#include "Protocols/DatabaseManaging.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kastorel {

// A row of "ocrresults" that is no record: NULL where a text must be.
class ArchiveRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ArchiveImporter {
public:
    ArchiveImporter() = delete;

    // Rows handled so far (skipped ones included) and rows in the archive.
    using ProgressHandler = std::function<void(std::int64_t handled, std::int64_t total)>;

    // Imports every row of the archive in `sourceDir` whose image path the
    // store does not already hold, and returns how many captures it
    // inserted. Blocks until done; `onProgress` is called on the calling
    // thread after every row.
    //
    // Throws the first error met, unchanged: DatabaseError when the archive
    // cannot be opened or queried, ArchiveRecordError for a row with a NULL
    // path or text (both before anything is stored), or whatever the store
    // throws. Captures inserted before a failed insert stay stored, so that
    // importing again resumes where the import stopped.
    static std::int64_t importFromBrevinor(const std::filesystem::path& sourceDir,
        const std::shared_ptr<DatabaseManaging>& db, const ProgressHandler& onProgress = {});
};

} // namespace kastorel
