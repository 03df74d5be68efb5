// The two Win32 steps of screen capture. Every GDI object a copy obtains is
// owned by a guard declared in order of acquisition, so each path gives
// them back in reverse order: the previous selection restored, the bitmap
// deleted, the memory context deleted, the screen context released.
#include "Capture/WindowsScreenCapturer.h"

#include "Capture/WindowsHandle.h"

#include <climits>
#include <cstring>

namespace kastorel {

namespace {

// Collects the rectangles of one enumeration; lives on the enumerating
// call's stack and reaches the callback as its application-defined value.
struct Box {
    std::vector<MonitorRect> rects;
};

BOOL CALLBACK collectMonitor(HMONITOR, HDC, LPRECT monitorRect, LPARAM data)
{
    if (monitorRect && data) {
        try {
            reinterpret_cast<Box*>(data)->rects.push_back(
                { monitorRect->left, monitorRect->top, monitorRect->right, monitorRect->bottom });
        } catch (...) {
            // No exception may cross the system's frames; the monitor is left out.
        }
    }
    // Always go on, so the enumeration covers every monitor.
    return TRUE;
}

void releaseScreenContext(HDC screen)
{
    ReleaseDC(nullptr, screen);
}

using ScreenContext = WindowsHandle<HDC, &releaseScreenContext>;
using MemoryContext = WindowsHandle<HDC, &DeleteDC>;
using Bitmap = WindowsHandle<HBITMAP, &DeleteObject>;

// Keeps a bitmap selected into a context and puts the previous object back.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object)
        : m_dc(dc)
        , m_previous(SelectObject(dc, object))
    {
    }
    ~Selection()
    {
        if (isSelected())
            SelectObject(m_dc, m_previous);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    bool isSelected() const { return m_previous && m_previous != HGDI_ERROR; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

} // namespace

std::vector<MonitorRect> WindowsMonitorSource::monitorRects()
{
    Box box;
    // Its own result is not looked at: whatever was collected is the list.
    EnumDisplayMonitors(nullptr, nullptr, &collectMonitor, reinterpret_cast<LPARAM>(&box));
    return std::move(box.rects);
}

std::optional<std::vector<std::uint8_t>> WindowsMonitorSource::copyRect(const MonitorRect& rect)
{
    const auto width = rect.width();
    const auto height = rect.height();
    if (width <= 0 || height <= 0 || width > INT_MAX / 4 || height > INT_MAX)
        return std::nullopt;

    const ScreenContext screen(GetDC(nullptr));
    if (!screen)
        return std::nullopt;
    const MemoryContext memory(CreateCompatibleDC(screen.get()));
    if (!memory)
        return std::nullopt;

    BITMAPINFO header;
    std::memset(&header, 0, sizeof header);
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = LONG(width);
    // Negative: rows top-down.
    header.bmiHeader.biHeight = -LONG(height);
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    const Bitmap bitmap(CreateDIBSection(screen.get(), &header, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits)
        return std::nullopt;

    Selection selection(memory.get(), bitmap.get());
    if (!selection.isSelected())
        return std::nullopt;
    // Without CAPTUREBLT: layered windows are left out, and the cursor does
    // not flicker during the copy.
    if (!BitBlt(memory.get(), 0, 0, int(width), int(height), screen.get(), rect.left, rect.top, SRCCOPY))
        return std::nullopt;
    // GDI may batch drawing; the pixel memory is read directly below.
    GdiFlush();

    // 32 bits a pixel: rows have no padding, so this is the whole image.
    const auto* first = static_cast<const std::uint8_t*>(bits);
    return std::vector<std::uint8_t>(first, first + std::size_t(width) * std::size_t(height) * 4);
}

WindowsScreenCapturer::WindowsScreenCapturer()
    : ScreenCapturer(std::make_shared<WindowsMonitorSource>())
{
}

} // namespace kastorel
