// The foreground probe on Windows: the foreground window, its process, and
// that process's image path, whose last component is the name.
#include "Capture/WindowsActiveApp.h"

#include "Capture/ForegroundApp.h"
#include "Capture/WindowsHandle.h"
#include "Platform/ForegroundExecutable.h"

#include <algorithm>
#include <array>

namespace kastorel {

namespace {

using ProcessHandle = WindowsHandle<HANDLE, &CloseHandle>;

constexpr DWORD pathCapacity = 1024;

} // namespace

std::optional<ExecutablePath> foregroundExecutablePath()
{
    const HWND window = GetForegroundWindow();
    if (!window)
        return std::nullopt;
    DWORD processID = 0;
    GetWindowThreadProcessId(window, &processID);
    if (processID == 0)
        return std::nullopt;

    const ProcessHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processID));
    if (!process)
        return std::nullopt;

    // Flags 0: the path in its Win32 form. A longer path fails the call.
    std::array<wchar_t, pathCapacity> buffer {};
    DWORD size = pathCapacity;
    if (!QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size) || size == 0)
        return std::nullopt;

    return ExecutablePath(std::u16string(buffer.begin(), buffer.begin() + std::min(size, pathCapacity)));
}

std::optional<std::string> windowsForegroundAppName()
{
    return foregroundAppName();
}

} // namespace kastorel
