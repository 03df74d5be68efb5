// Known folders through the shell, with the path's memory handed back to COM.
#include "Platform/KnownFolder.h"

namespace kastorel {

std::optional<std::filesystem::path> knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    // The shell gives the memory back even when the lookup fails.
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && path && *path)
        folder = std::filesystem::path(path);
    CoTaskMemFree(path);
    return folder;
}

} // namespace kastorel
