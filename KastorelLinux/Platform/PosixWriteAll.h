// Writing a whole buffer to a descriptor: write() may take only part of it
// or be interrupted, and both mean "go on", not "done" or "failed".
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace kastorel {

// True once every byte is written; false at the first real error.
inline bool writeAll(int descriptor, const void* data, std::size_t size)
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor, next, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace kastorel
