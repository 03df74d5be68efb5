// Which application owns the foreground window on Windows.
#pragma once

#include <optional>
#include <string>

namespace kastorel {

// The file name of the executable of the process that owns the foreground
// window, as UTF-8; no name when there is no such window or process, the
// process cannot be opened for a limited query, or its image name cannot be
// read (a path longer than 1024 UTF-16 units among them). Never throws.
std::optional<std::string> windowsForegroundAppName();

} // namespace kastorel
