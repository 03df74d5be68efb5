// The retention cleanup and the finishing of one left unfinished.
#include "RetentionCleanup.h"

#include "CaptureImageTree.h"
#include "Models/Timestamp.h"
#include "Platform/AtomicFile.h"
#include "Platform/ImageFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

namespace kastorel {

namespace {

namespace fs = std::filesystem;

// The age a note records, in seconds; nothing for a note that says nothing
// usable.
std::optional<double> recordedAge(const fs::path& note)
{
    std::ifstream in(note, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

// The paths of the tree that the records name, as the tree spells them: an
// imported record names its file by its full path, which may lie anywhere,
// the tree included.
std::set<std::string> treePathsNamed(const std::set<std::string>& named, const fs::path& storageDir)
{
    std::set<std::string> paths;
    for (const auto& text : named) {
        paths.insert(text);
        try {
            fs::path path(std::u8string(text.begin(), text.end()));
            if (path.is_absolute())
                path = path.lexically_relative(storageDir);
            const std::u8string spelled = path.lexically_normal().generic_u8string();
            paths.emplace(spelled.begin(), spelled.end());
        } catch (...) {
            // Not a path this system can spell, so none in the tree.
        }
    }
    return paths;
}

} // namespace

RetentionCleanup::RetentionCleanup(std::filesystem::path storageDir)
    : m_storageDir(std::move(storageDir))
{
}

std::filesystem::path RetentionCleanup::noteFile() const
{
    return m_storageDir / "captures" / ".pending" / "retention-cleanup";
}

void RetentionCleanup::run(DatabaseManaging& db, double seconds) const
{
    finishInterrupted(db);

    // Without the note on disk a kill could still orphan the files, but the
    // records are deleted anyway: a disk too full for the note is one that
    // most needs the space.
    const fs::path note = noteFile();
    char age[64];
    std::snprintf(age, sizeof age, "%.17g\n", seconds);
    createPrivateFolders(note.parent_path());
    replaceFileAtomically(note, age);

    const std::vector<std::string> deletedImages = db.deleteOlderThan(seconds);
    // Only after the records are gone, so that no record is left naming a
    // file removed for it. Imported records' files lie outside the tree and
    // are never touched.
    CaptureImageTree(m_storageDir).removeImages(deletedImages);
    std::error_code error;
    fs::remove(note, error);
}

void RetentionCleanup::finishInterrupted(DatabaseManaging& db) const
{
    const fs::path note = noteFile();
    std::error_code error;
    if (!fs::exists(fs::symlink_status(note, error)))
        return;
    // Against a store that lacks the file's records every old image would
    // look unnamed.
    if (!db.holdsEveryStoredRecord())
        throw std::runtime_error("an unfinished cleanup waits for the database file");

    // Every record the unfinished cleanup deleted was captured more than its
    // age before it ran, so more than its age before now, and an image is
    // named by a second no later than its record's time.
    if (const auto age = recordedAge(note); age && *age > 0) {
        const double now = std::chrono::duration<double>(currentTimestamp().time_since_epoch()).count();
        const double before = std::ceil(now - *age);
        constexpr double earliest = static_cast<double>(std::numeric_limits<std::int64_t>::min() / 2);
        const CaptureImageTree tree(m_storageDir);
        // Listed before the records are read: an image that appears in
        // between had its record stored first, and is read with them.
        std::vector<std::string> images;
        if (before > earliest)
            images = tree.imagesNamedBefore(static_cast<std::int64_t>(before));
        if (!images.empty()) {
            const std::set<std::string> named = treePathsNamed(db.fetchImagePaths(), m_storageDir);
            std::vector<std::string> orphans;
            for (const auto& image : images) {
                if (!named.count(image))
                    orphans.push_back(image);
            }
            tree.removeImages(orphans);
        }
    }
    fs::remove(note, error);
}

} // namespace kastorel
