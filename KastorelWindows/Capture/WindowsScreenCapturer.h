// Screen capture on Windows: monitors in the order of the Win32 monitor
// enumeration, pixels through a GDI copy of the screen into a top-down
// 32-bit DIB section. The process makes no DPI-awareness call, so the
// rectangles and pixels are those the system gives an unaware process.
#pragma once

#include "Capture/MonitorSource.h"
#include "Capture/ScreenCapturer.h"

namespace kastorel {

class WindowsMonitorSource : public MonitorSource {
public:
    std::vector<MonitorRect> monitorRects() override;
    std::optional<std::vector<std::uint8_t>> copyRect(const MonitorRect& rect) override;
};

// The capturer the Windows build uses; no state, any thread, any number of callers.
class WindowsScreenCapturer : public ScreenCapturer {
public:
    WindowsScreenCapturer();
};

} // namespace kastorel
