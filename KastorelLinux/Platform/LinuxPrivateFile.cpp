// A private file on POSIX: created with mode 0600, and only if new, so that
// no existing file has its permissions changed.
#include "Platform/PrivateFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace kastorel {

void createUserPrivateFile(const std::filesystem::path& file)
{
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0)
        ::close(descriptor);
}

} // namespace kastorel
