// The atomic replacement on Windows: the bytes go to a new file beside the
// target under a name nobody else holds, reach the disk, and MoveFileExW
// puts that file in the target's place in one step, waiting until the move
// itself is on disk. The settings of other platforms and the timeline page
// go through here.
#include "Platform/AtomicFile.h"

#include "Capture/WindowsHandle.h"

#include <atomic>
#include <string>

namespace kastorel {

namespace {

using File = WindowsHandle<HANDLE, &CloseHandle>;

// CreateFileW reports failure with this value, not with a null handle.
HANDLE nullIfInvalid(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Six characters that no other writer in this or another process picks at
// the same moment: the process id and a counter, mixed with the clock.
std::wstring uniqueSuffix()
{
    static std::atomic<unsigned long long> counter { 0 };
    unsigned long long seed = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ GetTickCount64()
        ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    constexpr wchar_t alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += alphabet[seed % 62];
        seed /= 62;
        seed ^= seed << 13;
    }
    return suffix;
}

bool writeAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

} // namespace

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes)
{
    // The name starts with a dot, as on other platforms, but the file gets
    // no hidden attribute: the move keeps the attributes, and the target
    // must not turn hidden.
    const std::filesystem::path folder = file.parent_path();
    std::wstring stem = L".";
    stem += file.filename().wstring();
    stem += L'.';
    std::wstring temporary;
    File handle(nullptr);
    // Another writer may just have taken the name: try a few others.
    for (int attempt = 0; attempt < 16 && !handle; ++attempt) {
        std::wstring name = stem;
        name += uniqueSuffix();
        temporary = (folder / name).wstring();
        handle.reset(nullIfInvalid(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL, nullptr)));
        if (!handle && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    if (!handle)
        return false;

    const bool written = writeAll(handle.get(), bytes) && FlushFileBuffers(handle.get());
    handle.reset();
    if (!written
        || !MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace kastorel
