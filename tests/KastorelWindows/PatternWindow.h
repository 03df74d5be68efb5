// A window of the test's own, drawn with a known pattern of coloured bands
// and brought to the front: something to capture, and a foreground window
// that the test process owns.
#pragma once

#include "Capture/WindowsHandle.h"

#include <cstdint>

namespace kastorel::testing {

class PatternWindow {
public:
    // A borderless, topmost window covering the given screen rectangle.
    PatternWindow(int left, int top, int width, int height);
    ~PatternWindow();
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    HWND handle() const { return m_window; }

    // Handles this thread's pending messages (painting among them).
    static void pumpMessages();

    // The colour the pattern has at a point of the window, as 0x00RRGGBB.
    std::uint32_t expectedColour(int x, int y) const;

private:
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    static void paint(HWND window);

    HWND m_window = nullptr;
    int m_width;
};

} // namespace kastorel::testing
