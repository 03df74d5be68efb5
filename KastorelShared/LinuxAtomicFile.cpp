// The atomic replacement on POSIX: mkstemp makes the temporary file with
// mode 0600 and a name nobody else holds, and rename() within one folder
// swaps it in as a whole.
#include "AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace kastorel {

namespace {

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes)
{
    // Hidden, so a half-written file never shows as a page in a listing.
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return false;

    bool written = writeAll(descriptor, bytes) && fsync(descriptor) == 0;
    written = (close(descriptor) == 0) && written;
    if (written && std::rename(temporary.c_str(), file.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

} // namespace kastorel
