// The database file of a file store and its two side files ("-wal" and
// "-shm"), as the store's connections have them open, told apart from
// whatever may later stand at the same paths: the file deleted or moved
// away, or another file (a backup being restored) put in its place.
#pragma once

#include "Platform/FileIdentity.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace kastorel {

class StoreFiles {
public:
    // `path` is the database file's path as SQLite takes it: UTF-8 text.
    explicit StoreFiles(const std::string& path);

    const std::filesystem::path& database() const { return m_database; }
    const std::filesystem::path& wal() const { return m_wal; }

    // Takes the files now at the three paths for the ones the store's
    // connections have open; called once they are open. Any thread may ask
    // what changed meanwhile.
    void rememberOpenFiles();

    enum class Change {
        None,
        // Nothing is at the path any more.
        Gone,
        // Another file is at the path.
        Replaced,
    };
    // What became of the database file at its path since it was remembered.
    // A path that cannot be looked at counts as unchanged: nothing tells
    // that it changed.
    Change change() const;

    // The identity of the file now at the database's path.
    std::optional<FileIdentity> databaseNow() const;

    // Removes the side files at their paths when they are still the ones
    // remembered, so that a new database there does not take them for its
    // own; side files that came with a file put in place stay.
    void removeOwnSideFiles() const;

private:
    struct Identities {
        std::optional<FileIdentity> database;
        std::optional<FileIdentity> wal;
        std::optional<FileIdentity> sharedMemory;
    };
    Identities remembered() const;

    const std::filesystem::path m_database;
    const std::filesystem::path m_wal;
    const std::filesystem::path m_sharedMemory;
    mutable std::mutex m_mutex;
    Identities m_open;
};

// The file-system path of a UTF-8 path text. A path made from a plain
// string would read the text in the system's code page on Windows, and name
// some other file wherever a folder's name goes beyond ASCII.
std::filesystem::path pathFromUTF8(const std::string& text);

} // namespace kastorel
