/*
 * Probes once per process whether files keep Unix permission bits: a fresh file in a temporary
 * folder is set to owner read-write and group read, and its mode must read back exactly that.
 */
#include "support/FilePermissions.h"

#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>

namespace kastorel::testing {

bool filesHavePermissionBits()
{
    // The lambda runs on the first call only, and later calls return its cached answer. A failed
    // permissions call counts as no.
    static const bool answer = [] {
        namespace fs = std::filesystem;
        TemporaryDirectory folder;
        const fs::path probe = folder / "probe";
        std::ofstream(probe) << "probe";
        const fs::perms wanted = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
        std::error_code error;
        fs::permissions(probe, wanted, fs::perm_options::replace, error);
        return !error && (fs::status(probe).permissions() & fs::perms::mask) == wanted;
    }();
    return answer;
}

} // namespace kastorel::testing
