// The image tree's file-system calls on POSIX. A pending file is held with
// an exclusive flock() on its descriptor: the kernel drops the lock when the
// process dies, so a lock that can be taken on a file still standing under
// its pending name means its writer is gone. Writers remove or rename the
// file before they let go of the lock, never after.
#include "Platform/ImageFiles.h"
#include "Platform/PosixWriteAll.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace kastorel {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `path` still names the file open on `descriptor`.
bool stillNamed(int descriptor, const std::filesystem::path& path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(descriptor, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(open, named);
}

int lockRetryingInterrupts(int descriptor, int operation)
{
    int result;
    do
        result = ::flock(descriptor, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// Refuses to replace an existing target where the file system can say so;
// otherwise a plain rename, since the naming rules keep the target free.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

bool createPrivateFolders(const std::filesystem::path& folder)
{
    std::filesystem::path prefix;
    for (const auto& part : folder) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

PendingFile::~PendingFile()
{
    discard();
}

namespace {

// Locks a file just made under `path` with `operation`, and makes sure the
// name still leads to it: between the making and the lock, a start-up sweep
// may have taken the new, still unlocked name for abandoned and removed it.
// Gives the outcome, or nothing when the file is gone and the caller should
// make it again. When the lock cannot be had, the name is removed.
std::optional<PendingFile::Creation> holdNewName(int descriptor, const std::filesystem::path& path, int operation,
    std::intptr_t& handle, std::filesystem::path& heldPath)
{
    if (lockRetryingInterrupts(descriptor, operation) != 0) {
        ::unlink(path.c_str());
        ::close(descriptor);
        return PendingFile::Creation::failed;
    }
    if (!stillNamed(descriptor, path)) {
        ::close(descriptor);
        return std::nullopt;
    }
    handle = descriptor;
    heldPath = path;
    return PendingFile::Creation::created;
}

} // namespace

PendingFile::Creation PendingFile::create(const std::filesystem::path& path)
{
    discard();
    for (;;) {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return errno == EEXIST ? Creation::nameTaken : Creation::failed;
        if (auto outcome = holdNewName(descriptor, path, LOCK_EX, m_handle, m_path))
            return *outcome;
    }
}

PendingFile::Creation PendingFile::createLink(const std::filesystem::path& source, const std::filesystem::path& path)
{
    discard();
    for (;;) {
        // link() takes a symbolic link as itself; the open below then
        // refuses it.
        if (::link(source.c_str(), path.c_str()) != 0)
            return errno == EEXIST ? Creation::nameTaken : Creation::failed;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0 && errno == ENOENT)
            continue;
        struct stat status {};
        if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::unlink(path.c_str());
            if (descriptor >= 0)
                ::close(descriptor);
            return Creation::failed;
        }
        // The lock is on the file, which has other names: it is never waited
        // for, in case someone holds it through one of those.
        if (auto outcome = holdNewName(descriptor, path, LOCK_EX | LOCK_NB, m_handle, m_path))
            return *outcome;
    }
}

bool PendingFile::holds(std::span<const std::uint8_t> bytes) const
{
    const int descriptor = static_cast<int>(m_handle);
    struct stat status {};
    if (!holdsFile() || ::fstat(descriptor, &status) != 0 || static_cast<std::uint64_t>(status.st_size) != bytes.size())
        return false;
    std::array<std::uint8_t, 65536> chunk;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const ssize_t count = ::pread(descriptor, chunk.data(), std::min(chunk.size(), bytes.size() - offset),
            static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || std::memcmp(chunk.data(), bytes.data() + offset, static_cast<std::size_t>(count)) != 0)
            return false;
        offset += static_cast<std::size_t>(count);
    }
    return true;
}

bool PendingFile::write(std::span<const std::uint8_t> bytes)
{
    if (!holdsFile())
        return false;
    return writeAll(static_cast<int>(m_handle), bytes.data(), bytes.size());
}

bool PendingFile::publish(const std::filesystem::path& target)
{
    if (!holdsFile())
        return false;
    if (!renameWithoutReplacing(m_path, target)) {
        discard();
        return false;
    }
    const int descriptor = static_cast<int>(m_handle);
    m_handle = noHandle;
    // A file system that writes on close reports a failed write here.
    if (::close(descriptor) != 0) {
        ::unlink(target.c_str());
        return false;
    }
    return true;
}

void PendingFile::discard()
{
    if (!holdsFile())
        return;
    ::unlink(m_path.c_str());
    ::close(static_cast<int>(m_handle));
    m_handle = noHandle;
}

bool PendingFile::setAside(const std::filesystem::path& marker)
{
    if (!holdsFile())
        return false;
    if (::ftruncate(static_cast<int>(m_handle), 0) != 0 || !renameWithoutReplacing(m_path, marker)) {
        discard();
        return false;
    }
    m_path = marker;
    return true;
}

void PendingFile::keep()
{
    if (!holdsFile())
        return;
    ::close(static_cast<int>(m_handle));
    m_handle = noHandle;
}

bool PendingFile::adoptAbandoned(const std::filesystem::path& path)
{
    discard();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    // Holding the lock while the name still leads to this file means that
    // nobody else holds it, and that nobody can rename or replace it while
    // the lock is kept.
    if (lockRetryingInterrupts(descriptor, LOCK_EX | LOCK_NB) != 0 || !stillNamed(descriptor, path)) {
        ::close(descriptor);
        return false;
    }
    m_handle = descriptor;
    m_path = path;
    return true;
}

} // namespace kastorel
