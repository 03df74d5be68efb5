// The per-user folder from which the two folder settings default on
// Windows: the user's documents folder, joined with the earlier archive
// program's data folder name.
#include "Platform/SettingsStores.h"

#include "Platform/KnownFolder.h"

namespace kastorel {

std::filesystem::path defaultArchiveFolder()
{
    std::filesystem::path base;
    if (auto documents = knownFolder(FOLDERID_Documents))
        base = *documents;
    else if (auto profile = knownFolder(FOLDERID_Profile))
        base = *profile / "Documents";
    return base / "BrevinorData";
}

} // namespace kastorel
