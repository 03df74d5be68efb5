// The per-user folders on Windows: the local application-data folder holds
// the captures, and the user's temporary folder, which every user has and
// may write, holds the timeline page.
#include "Platform/PerUserFolders.h"

#include "Platform/KnownFolder.h"

#include <array>

namespace kastorel {

std::filesystem::path perUserFallbackFolder()
{
    // GetTempPathW's result includes the closing backslash and fits in
    // MAX_PATH + 1 units.
    std::array<wchar_t, MAX_PATH + 2> buffer {};
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0 || length >= buffer.size())
        return knownFolder(FOLDERID_Profile).value_or(std::filesystem::path());
    return std::filesystem::path(std::wstring(buffer.data(), length));
}

std::optional<std::filesystem::path> perUserApplicationDataFolder()
{
    // Local rather than roaming: screenshots are large and belong to this
    // machine.
    return knownFolder(FOLDERID_LocalAppData);
}

} // namespace kastorel
