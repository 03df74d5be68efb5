// On Linux the displays are the X server's RandR monitors.
#include "PlatformCapturer.h"

#include "Capture/ScreenCapturer.h"
#include "Capture/X11MonitorSource.h"

namespace kastorel {

std::shared_ptr<ScreenCapturing> makePlatformScreenCapturer()
{
    return std::make_shared<ScreenCapturer>(std::make_shared<X11MonitorSource>());
}

} // namespace kastorel
