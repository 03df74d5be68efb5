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

#include <cerrno>
#include <cstdio>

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

PendingFile::Creation PendingFile::create(const std::filesystem::path& path)
{
    discard();
    for (;;) {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return errno == EEXIST ? Creation::nameTaken : Creation::failed;
        if (lockRetryingInterrupts(descriptor, LOCK_EX) != 0) {
            ::unlink(path.c_str());
            ::close(descriptor);
            return Creation::failed;
        }
        // Between the creation and the lock, a start-up sweep may have taken
        // the new, still unlocked file for abandoned and removed it.
        if (stillNamed(descriptor, path)) {
            m_handle = descriptor;
            m_path = path;
            return Creation::created;
        }
        ::close(descriptor);
    }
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
