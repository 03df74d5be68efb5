// Reads /proc/<pid>/exe. Once the executable's file is removed or replaced
// while the program runs (a package upgrade, say), the kernel appends a mark
// to the path; the program is still the one at that path, and names such as
// the exclusion list's go by it.
#include "Platform/ProcessExecutable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace kastorel {

namespace {

bool isSameFile(const std::string& first, const std::string& second)
{
    struct stat firstStatus {};
    struct stat secondStatus {};
    return ::stat(first.c_str(), &firstStatus) == 0 && ::stat(second.c_str(), &secondStatus) == 0
        && firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

} // namespace

std::optional<std::string> executableOfProcess(pid_t pid)
{
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    std::string path(4096, '\0');
    const auto length = ::readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || std::size_t(length) >= path.size())
        return std::nullopt;
    path.resize(std::size_t(length));
    // A file really named with the mark is told apart by being the very
    // file that runs.
    constexpr std::string_view deletedMark = " (deleted)";
    if (path.ends_with(deletedMark) && !isSameFile(link, path))
        path.resize(path.size() - deletedMark.size());
    return path;
}

} // namespace kastorel
