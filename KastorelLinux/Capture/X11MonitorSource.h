// The monitor source of an X server: monitors from RandR's monitor list, in
// its order, and pixels of the root window copied through shared memory
// where the server offers it, or sent over the connection otherwise.
#pragma once

#include "Capture/MonitorSource.h"

#include <optional>
#include <string>

namespace kastorel {

enum class X11PixelTransfer {
    // Shared memory when the server offers it and can attach our segment
    // (a client on the same host), the plain image request otherwise.
    Automatic,
    SharedMemory,
    GetImage,
};

class X11MonitorSource : public MonitorSource {
public:
    struct Options {
        // No name: the display named by $DISPLAY.
        std::optional<std::string> displayName;
        X11PixelTransfer transfer = X11PixelTransfer::Automatic;
    };

    X11MonitorSource();
    explicit X11MonitorSource(Options options);

    // An unreachable display has no monitors. A server without RandR's
    // monitor list has one monitor: its whole default screen.
    std::vector<MonitorRect> monitorRects() override;
    std::optional<std::vector<std::uint8_t>> copyRect(const MonitorRect& rect) override;

private:
    Options m_options;
};

} // namespace kastorel
