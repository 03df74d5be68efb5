// Starting, watching and ending the program under test.
#include "ProgramProcess.h"

#include <string>

namespace kastorel::testing {

ProgramProcess::ProgramProcess(const std::filesystem::path& executable)
{
    std::wstring commandLine = L"\"" + executable.wstring() + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info {};
    if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
            &startup, &info))
        return;
    CloseHandle(info.hThread);
    m_process = info.hProcess;
    m_processID = info.dwProcessId;
}

ProgramProcess::~ProgramProcess()
{
    if (!m_process)
        return;
    if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, 10000);
    }
    CloseHandle(m_process);
}

HWND ProgramProcess::awaitTrayWindow() const
{
    HWND window = nullptr;
    eventually([&] {
        // A hidden top-level window; ours is the one the program's process
        // owns.
        for (HWND candidate = nullptr;
             (candidate = FindWindowExW(nullptr, candidate, L"KSTrayClass", L"KSTrayClass"));) {
            DWORD owner = 0;
            GetWindowThreadProcessId(candidate, &owner);
            if (owner == m_processID) {
                window = candidate;
                return true;
            }
        }
        return false;
    });
    return window;
}

std::optional<DWORD> ProgramProcess::awaitExit() const
{
    if (!m_process || WaitForSingleObject(m_process, 60000) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD status = 0;
    if (!GetExitCodeProcess(m_process, &status))
        return std::nullopt;
    return status;
}

} // namespace kastorel::testing
