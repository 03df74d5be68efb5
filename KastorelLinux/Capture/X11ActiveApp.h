// Which executable owns the active window of an X session.
#pragma once

#include <optional>
#include <string>

namespace kastorel {

// The path of the executable (as the kernel reports it, bytes as they are)
// of the process that owns the window named by the root window's
// _NET_ACTIVE_WINDOW; for an executable whose file was removed or replaced
// while it runs, the path it was started from, without the kernel's
// " (deleted)" mark. No path when the display cannot be reached, no window
// is active (or 0 is), its owner cannot be found, or the owner's executable
// cannot be read. No name: the display named by $DISPLAY.
std::optional<std::string> x11ForegroundExecutablePath(const std::optional<std::string>& displayName = std::nullopt);

} // namespace kastorel
