// A file's identity on Linux: its device and inode numbers.
#include "Platform/FileIdentity.h"

#include <sys/stat.h>

namespace kastorel {

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace kastorel
