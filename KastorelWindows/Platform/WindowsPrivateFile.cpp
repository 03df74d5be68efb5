// A private file on Windows: created only if new, with an access list that
// names the current user alone and inherits nothing from its folder, so no
// other account is granted access to it.
#include "Platform/PrivateFile.h"

#include "Platform/UserOnlySecurity.h"

namespace kastorel {

void createUserPrivateFile(const std::filesystem::path& file)
{
    UserOnlySecurity security;
    // Without the descriptor the file would be open to whatever the folder
    // grants: leave the creation to SQLite, which reports what it finds.
    if (!security.attributes())
        return;
    // CREATE_NEW: an existing file keeps its contents and its access list.
    const HANDLE handle = CreateFileW(
        file.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

} // namespace kastorel
