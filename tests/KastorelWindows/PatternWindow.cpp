// Vertical bands of pure colours: exact in any 24- or 32-bit screen format,
// and each band tells a shifted or mirrored copy apart.
#include "PatternWindow.h"

#include <array>

namespace kastorel::testing {

namespace {

constexpr wchar_t kClassName[] = L"KastorelTestPattern";
constexpr std::array<std::uint32_t, 6> kBands { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x123456, 0xFEDCBA };

COLORREF colourRef(std::uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int bandOf(int x, int width)
{
    return int(std::size_t(x) * kBands.size() / std::size_t(width));
}

} // namespace

PatternWindow::PatternWindow(int left, int top, int width, int height)
    : m_width(width)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    // Registered once per process; later windows reuse the class.
    RegisterClassW(&windowClass);
    m_window = CreateWindowExW(WS_EX_TOPMOST, kClassName, L"Kastorel test pattern", WS_POPUP | WS_VISIBLE, left,
        top, width, height, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!m_window)
        return;
    ShowWindow(m_window, SW_SHOW);
    SetForegroundWindow(m_window);
    UpdateWindow(m_window);
    pumpMessages();
    // Drawn once more outside of painting, so the screen holds the pattern
    // even if the window system has not asked for a paint yet.
    paint(m_window);
    GdiFlush();
}

PatternWindow::~PatternWindow()
{
    if (m_window)
        DestroyWindow(m_window);
    pumpMessages();
}

void PatternWindow::pumpMessages()
{
    MSG message {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::uint32_t PatternWindow::expectedColour(int x, int) const
{
    return kBands[std::size_t(bandOf(x, m_width))];
}

void PatternWindow::paint(HWND window)
{
    RECT client {};
    GetClientRect(window, &client);
    const int width = client.right;
    if (width <= 0)
        return;
    const HDC dc = GetDC(window);
    for (int x = 0; x < width;) {
        const int band = bandOf(x, width);
        int end = x;
        while (end < width && bandOf(end, width) == band)
            ++end;
        const RECT area { x, 0, end, client.bottom };
        const HBRUSH brush = CreateSolidBrush(colourRef(kBands[std::size_t(band)]));
        FillRect(dc, &area, brush);
        DeleteObject(brush);
        x = end;
    }
    ReleaseDC(window, dc);
}

LRESULT CALLBACK PatternWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT painting {};
        BeginPaint(window, &painting);
        EndPaint(window, &painting);
        paint(window);
        return 0;
    }
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace kastorel::testing
