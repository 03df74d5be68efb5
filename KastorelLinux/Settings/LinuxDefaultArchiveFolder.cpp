// The per-user folder from which the two folder settings default: the
// user's documents folder, joined with the earlier archive program's data
// folder name.
#include "Platform/SettingsStores.h"

#include <glib.h>

#include <cstdlib>

namespace kastorel {

std::filesystem::path defaultArchiveFolder()
{
    std::filesystem::path base;
    if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS))
        base = documents;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / "Documents";
    else
        base = std::filesystem::path(g_get_home_dir()) / "Documents";
    return base / "BrevinorData";
}

} // namespace kastorel
