// The retention cleanup: deleting the records older than the period the user
// keeps, and then the image files the tree holds for them, so that it ends
// whole even when the process ends between the two (a kill, a logout).
//
// Before the records go, a note of the cleanup and its age reaches the disk.
// A cleanup that ended without removing the note is finished later, at the
// next start or cleanup: the tree's images named before that age are
// removed when no stored record names them. The tree writes an image only
// after its record is stored, so an image that old without a record is one
// that such a cleanup left behind.
#pragma once

#include "Protocols/DatabaseManaging.h"

#include <filesystem>

namespace kastorel {

class RetentionCleanup {
public:
    explicit RetentionCleanup(std::filesystem::path storageDir);

    // Deletes the records captured more than `seconds` ago and then the
    // tree's image files that they alone named, after finishing a cleanup
    // left unfinished. Throws the store's error; a cleanup that cannot be
    // finished deletes nothing new.
    void run(DatabaseManaging& db, double seconds) const;

    // Finishes a cleanup that ended between deleting its records and their
    // files; nothing when none did. Throws the store's error, or when the
    // store does not yet hold every stored record, and the cleanup then
    // stays unfinished.
    void finishInterrupted(DatabaseManaging& db) const;

private:
    std::filesystem::path noteFile() const;

    const std::filesystem::path m_storageDir;
};

} // namespace kastorel
