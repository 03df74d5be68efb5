// On Windows the displays are the monitors of EnumDisplayMonitors.
#include "PlatformCapturer.h"

#include "Capture/WindowsScreenCapturer.h"

namespace kastorel {

std::shared_ptr<ScreenCapturing> makePlatformScreenCapturer()
{
    return std::make_shared<WindowsScreenCapturer>();
}

} // namespace kastorel
