// Copies whole monitors into frames. Holds no state of its own: every call
// asks its MonitorSource for a fresh monitor list, so a display number is
// always the position of a monitor in the enumeration of that very call.
#pragma once

#include "Capture/MonitorSource.h"
#include "Protocols/ScreenCapturing.h"

#include <memory>
#include <optional>

namespace kastorel {

class ScreenCapturer : public ScreenCapturing {
public:
    explicit ScreenCapturer(std::shared_ptr<MonitorSource> source);

    // The request walked in order: numbers that are 0 or above the monitor
    // count are skipped, repeated numbers are captured each time, and a
    // display whose copy fails is left out without a trace.
    std::vector<DisplayFrame> captureDisplays(const std::vector<std::uint32_t>& ids) override;
    // [1, ..., n], or [1] when no monitor is enumerated.
    std::vector<std::uint32_t> availableDisplayIDs() override;

private:
    std::optional<CapturedImage> captureRect(const MonitorRect& rect);

    std::shared_ptr<MonitorSource> m_source;
};

} // namespace kastorel
