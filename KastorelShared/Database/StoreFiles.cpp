// Telling the store's own files from others at the same paths.
#include "Database/StoreFiles.h"

namespace kastorel {

std::filesystem::path pathFromUTF8(const std::string& text)
{
    // Copying the bytes into a u8string makes the path read them as UTF-8 whatever the system's
    // code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

StoreFiles::StoreFiles(const std::string& path)
    : m_database(pathFromUTF8(path))
    , m_wal(pathFromUTF8(path + "-wal"))
    , m_sharedMemory(pathFromUTF8(path + "-shm"))
{
}

void StoreFiles::rememberOpenFiles()
{
    // The identities are read before the lock is taken, so file-system calls never hold up threads
    // asking what changed.
    Identities open{fileIdentity(m_database), fileIdentity(m_wal), fileIdentity(m_sharedMemory)};
    std::lock_guard lock(m_mutex);
    m_open = open;
}

StoreFiles::Identities StoreFiles::remembered() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

std::optional<FileIdentity> StoreFiles::databaseNow() const
{
    return fileIdentity(m_database);
}

StoreFiles::Change StoreFiles::change() const
{
    const std::optional<FileIdentity> open = remembered().database;
    if (!open)
        return Change::None;
    if (auto now = databaseNow())
        return *now == *open ? Change::None : Change::Replaced;
    std::error_code error;
    // symlink_status inspects a link itself, so a dangling link still counts as present; only
    // not_found gives Gone.
    if (std::filesystem::symlink_status(m_database, error).type() == std::filesystem::file_type::not_found)
        return Change::Gone;
    return Change::None;
}

void StoreFiles::removeOwnSideFiles() const
{
    const Identities open = remembered();
    for (const auto& [path, identity] : {std::pair{&m_wal, open.wal}, std::pair{&m_sharedMemory, open.sharedMemory}}) {
        // A side file that was not there when remembered, or is no longer the file at its path, is
        // left alone; a failed removal is ignored.
        if (!identity || fileIdentity(*path) != identity)
            continue;
        std::error_code error;
        std::filesystem::remove(*path, error);
    }
}

} // namespace kastorel
