// The atomic replacement on POSIX: mkostemp makes the temporary file beside
// the target with a name nobody else holds, and rename() within one folder
// swaps it in as a whole. The settings file and the timeline page both go
// through here.
#include "Platform/AtomicFile.h"
#include "Platform/PosixWriteAll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace kastorel {

namespace {

// Makes the rename itself survive a crash, not only the bytes it names.
void syncFolder(const std::filesystem::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes)
{
    // Hidden, so a half-written file never shows in a listing. Closed on
    // exec, so a child started meanwhile (the web view's helpers) never
    // holds it open.
    const std::filesystem::path folder = file.parent_path();
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;

    // The mode is set explicitly: the creation mode is narrowed by the umask,
    // and the replaced file may have been opened up by hand.
    bool written = writeAll(descriptor, bytes.data(), bytes.size()) && ::fchmod(descriptor, 0600) == 0
        && ::fsync(descriptor) == 0;
    written = ::close(descriptor) == 0 && written;
    if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

} // namespace kastorel
