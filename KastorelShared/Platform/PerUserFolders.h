// Per-user folders of the platform that the program reads and writes
// outside its settings.
#pragma once

#include <filesystem>
#include <optional>

namespace kastorel {

// A folder of the user's that exists without being created: the timeline
// page is written there, and the storage folder falls back to it as its base
// when the platform names no application-data folder. On Linux the runtime
// folder ($XDG_RUNTIME_DIR) when it is set to an existing folder, else the
// home folder. The folder may still be missing or unwritable; callers handle
// the failed write.
std::filesystem::path perUserFallbackFolder();

// The user's application-data folder, the base of the storage folder: on
// Linux $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
// Nothing when the platform names none (no home folder at all).
std::optional<std::filesystem::path> perUserApplicationDataFolder();

} // namespace kastorel
