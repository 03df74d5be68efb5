// The user's folders that Windows names by a known-folder id
// (application data, documents, profile).
#pragma once

#include "Capture/WindowsHandle.h"

#include <shlobj.h>

#include <filesystem>
#include <optional>

namespace kastorel {

// The folder's path as the shell gives it, without creating the folder;
// nothing when the shell names no such folder for this user.
std::optional<std::filesystem::path> knownFolder(REFKNOWNFOLDERID id);

} // namespace kastorel
