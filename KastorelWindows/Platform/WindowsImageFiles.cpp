// The image tree's file-system calls on Windows. A pending file is held by
// a handle opened without sharing: while it is open no other handle to the
// file can be opened, so nobody else can adopt, rename or remove it, and the
// system closes it when its process dies, so a file that can be opened
// without sharing is one whose writer is gone. Renaming and removing go
// through the held handle itself, never through the name.
#include "Platform/ImageFiles.h"

#include "Platform/UserOnlySecurity.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace kastorel {

namespace {

HANDLE handleOf(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

std::intptr_t valueOf(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

bool isFolder(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Renames the open file without replacing anything at `target`.
bool renameHeld(HANDLE file, const std::filesystem::path& target)
{
    const std::wstring name = target.wstring();
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (name.size() + 1) * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

// Marks the open file for removal when its handle closes.
void removeHeld(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition { TRUE };
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

} // namespace

bool createPrivateFolders(const std::filesystem::path& folder)
{
    UserOnlySecurity security;
    std::filesystem::path prefix;
    for (const auto& part : folder) {
        prefix /= part;
        // The drive and the folders that exist are left as they are.
        if (!prefix.has_relative_path() || isFolder(prefix))
            continue;
        if (!CreateDirectoryW(prefix.c_str(), security.attributes()) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return isFolder(folder);
}

PendingFile::~PendingFile()
{
    discard();
}

PendingFile::Creation PendingFile::create(const std::filesystem::path& path)
{
    discard();
    UserOnlySecurity security;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, security.attributes(), CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Creation::nameTaken : Creation::failed;
    }
    m_handle = valueOf(file);
    m_path = path;
    return Creation::created;
}

PendingFile::Creation PendingFile::createLink(const std::filesystem::path& source, const std::filesystem::path& path)
{
    discard();
    if (!CreateHardLinkW(path.c_str(), source.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Creation::nameTaken : Creation::failed;
    }
    // Opened without sharing, as create() holds its files. That fails while
    // anyone has the file open under any of its names: the bytes are then
    // written instead. Write access lets publish() flush it like any other.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(path.c_str());
        return Creation::failed;
    }
    m_handle = valueOf(file);
    m_path = path;
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(file, &information)
        || (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        discard();
        return Creation::failed;
    }
    return Creation::created;
}

bool PendingFile::holds(std::span<const std::uint8_t> bytes) const
{
    const HANDLE file = handleOf(m_handle);
    LARGE_INTEGER size {};
    LARGE_INTEGER start {};
    if (!holdsFile() || !GetFileSizeEx(file, &size) || static_cast<std::uint64_t>(size.QuadPart) != bytes.size()
        || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    std::array<std::uint8_t, 65536> chunk;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        DWORD count = 0;
        const DWORD wanted = static_cast<DWORD>(std::min(chunk.size(), bytes.size() - offset));
        if (!ReadFile(file, chunk.data(), wanted, &count, nullptr) || count == 0
            || std::memcmp(chunk.data(), bytes.data() + offset, count) != 0)
            return false;
        offset += count;
    }
    return true;
}

bool PendingFile::write(std::span<const std::uint8_t> bytes)
{
    if (!holdsFile())
        return false;
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(handleOf(m_handle), bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

bool PendingFile::publish(const std::filesystem::path& target)
{
    if (!holdsFile())
        return false;
    const HANDLE file = handleOf(m_handle);
    // The bytes reach the disk before the name says the image is whole.
    if (!FlushFileBuffers(file) || !renameHeld(file, target)) {
        discard();
        return false;
    }
    m_handle = noHandle;
    if (!CloseHandle(file)) {
        DeleteFileW(target.c_str());
        return false;
    }
    return true;
}

void PendingFile::discard()
{
    if (!holdsFile())
        return;
    const HANDLE file = handleOf(m_handle);
    removeHeld(file);
    CloseHandle(file);
    m_handle = noHandle;
}

bool PendingFile::setAside(const std::filesystem::path& marker)
{
    if (!holdsFile())
        return false;
    const HANDLE file = handleOf(m_handle);
    FILE_END_OF_FILE_INFO end {};
    if (!SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) || !renameHeld(file, marker)) {
        discard();
        return false;
    }
    m_path = marker;
    return true;
}

void PendingFile::keep()
{
    if (!holdsFile())
        return;
    CloseHandle(handleOf(m_handle));
    m_handle = noHandle;
}

bool PendingFile::adoptAbandoned(const std::filesystem::path& path)
{
    discard();
    // Without sharing, the open fails while any writer still holds the
    // file; a link is taken as itself, never followed. Write access lets
    // publish() flush it like a file of its own.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    m_handle = valueOf(file);
    m_path = path;
    return true;
}

} // namespace kastorel
