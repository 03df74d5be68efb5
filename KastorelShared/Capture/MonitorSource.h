// The two things the screen capturer needs from a platform: the list of
// monitor rectangles, and a copy of one rectangle of the screen. Everything
// else about capturing (numbering, the request walk, the frame's layout) is
// written once in ScreenCapturer over this seam.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kastorel {

// A monitor in virtual-screen coordinates: the primary monitor's top-left
// corner is the origin, so monitors to its left or above it are negative.
// `right` and `bottom` lie just outside the monitor.
struct MonitorRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // 64-bit so that a rectangle spanning the whole 32-bit range cannot overflow.
    std::int64_t width() const { return std::int64_t(right) - left; }
    std::int64_t height() const { return std::int64_t(bottom) - top; }

    friend bool operator==(const MonitorRect&, const MonitorRect&) = default;
};

class MonitorSource {
public:
    virtual ~MonitorSource() = default;

    // One fresh enumeration, in the platform's order; empty when the
    // platform reports no monitor or cannot be reached.
    virtual std::vector<MonitorRect> monitorRects() = 0;

    // The screen's pixels inside `rect`, rows top-down, four bytes a pixel
    // (B, G, R, then a byte the caller overwrites), exactly
    // width * height * 4 bytes; no value when the copy fails. Only called
    // with a rectangle of positive width and height.
    virtual std::optional<std::vector<std::uint8_t>> copyRect(const MonitorRect& rect) = 0;
};

} // namespace kastorel
