// A file's identity on Windows: its volume's serial number and its file
// index on that volume.
#include "Platform/FileIdentity.h"

#include "Capture/WindowsHandle.h"

namespace kastorel {

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path)
{
    // No access asked, every kind of sharing granted: looking must not stop
    // anybody else from reading, writing, renaming or deleting the file.
    // Folders can only be opened with backup semantics.
    const HANDLE opened = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const WindowsHandle<HANDLE, &CloseHandle> file(opened);
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(file.get(), &information))
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

} // namespace kastorel
