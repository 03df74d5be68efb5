// The capture store as the rest of the system sees it. Every operation is
// synchronous, may be called from any thread, and reports a failure by
// throwing (DatabaseError from the store, or a record that cannot be read).
#pragma once

#include "Models/Capture.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kastorel {

class DatabaseManaging {
public:
    virtual ~DatabaseManaging() = default;

    // Stores the record as a new row and sets its id.
    virtual void insert(Capture& capture) = 0;
    // Full-text search over ocrText and aiSummary, newest first.
    virtual std::vector<Capture> search(std::string_view query) = 0;
    // At most `limit` records with the latest capturedAt, latest first.
    virtual std::vector<Capture> fetchRecent(std::int64_t limit) = 0;
    // Deletes the records captured before now minus `seconds`. Returns,
    // each once, the image paths of the deleted records that were captured
    // here (not imported) and that no remaining record names, so that their
    // files can go too.
    virtual std::vector<std::string> deleteOlderThan(double seconds) = 0;
    // Bytes of all files below the folder; never fails.
    virtual std::int64_t totalDiskSize(const std::filesystem::path& directory) = 0;
    // The imagePath of every stored record.
    virtual std::set<std::string> fetchImagePaths() = 0;
    // Whether the records that earlier runs stored can be read here: false
    // while the records are kept in memory because the database file could
    // not be opened. Files are judged unnamed, and removed, only against a
    // store that holds them all.
    virtual bool holdsEveryStoredRecord() = 0;
};

} // namespace kastorel
