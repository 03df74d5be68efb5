// The executable file a running process was started from.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kastorel {

// The path of the process's executable as the kernel reports it (bytes as
// they are); for an executable whose file was removed or replaced while it
// runs, the path it was started from, without the kernel's " (deleted)"
// mark. Nothing when the process is gone or its executable may not be read.
std::optional<std::string> executableOfProcess(pid_t pid);

} // namespace kastorel
