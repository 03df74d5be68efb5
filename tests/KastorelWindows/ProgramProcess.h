// The program kastorel.exe, started beside the test as a process of its
// own: its tray window can be found and sent messages, and its end and exit
// status awaited. A program still running when the object goes is ended.
#pragma once

#include "Capture/WindowsHandle.h"

#include <filesystem>
#include <optional>

namespace kastorel::testing {

class ProgramProcess {
public:
    explicit ProgramProcess(const std::filesystem::path& executable);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool started() const { return m_process != nullptr; }
    // The program's tray window, once it has made it; waits for it up to a
    // bound far beyond a normal start. Null when it never came.
    HWND awaitTrayWindow() const;
    // The exit status once the program has ended, waiting up to the same
    // bound; nothing while it still runs.
    std::optional<DWORD> awaitExit() const;

private:
    HANDLE m_process = nullptr;
    DWORD m_processID = 0;
};

// Waits, up to the same bound, until the condition holds.
bool eventually(const auto& condition)
{
    for (int i = 0; i < 1200; ++i) {
        if (condition())
            return true;
        Sleep(50);
    }
    return condition();
}

} // namespace kastorel::testing
