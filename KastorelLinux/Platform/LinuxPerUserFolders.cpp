// The per-user folders on Linux, from the XDG variables and the home folder.
#include "Platform/PerUserFolders.h"

#include <glib.h>

#include <cstdlib>
#include <system_error>

namespace kastorel {

namespace {

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // GLib falls back to the password database.
    return g_get_home_dir();
}

bool isAbsolutePath(const char* text)
{
    return text && *text && std::filesystem::path(text).is_absolute();
}

} // namespace

std::filesystem::path perUserFallbackFolder()
{
    // The runtime folder is private to the user (mode 0700), which suits a
    // page full of screen text. A relative value is invalid and ignored.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::filesystem::path folder(runtime);
        std::error_code error;
        if (folder.is_absolute() && std::filesystem::is_directory(folder, error))
            return folder;
    }
    return homeFolder();
}

std::optional<std::filesystem::path> perUserApplicationDataFolder()
{
    // The XDG base directory rules: a relative value is invalid and ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); isAbsolutePath(data))
        return std::filesystem::path(data);
    const std::filesystem::path home = homeFolder();
    if (home.empty() || !home.is_absolute())
        return std::nullopt;
    return home / ".local" / "share";
}

} // namespace kastorel
