// The capturer's own logic, the same on every platform.
#include "Capture/ScreenCapturer.h"

#include <limits>

namespace kastorel {

ScreenCapturer::ScreenCapturer(std::shared_ptr<MonitorSource> source)
    : m_source(std::move(source))
{
}

std::vector<std::uint32_t> ScreenCapturer::availableDisplayIDs()
{
    const auto count = m_source->monitorRects().size();
    if (count == 0)
        return { 1 };
    std::vector<std::uint32_t> ids;
    ids.reserve(count);
    for (std::size_t i = 0; i < count && i < std::numeric_limits<std::uint32_t>::max(); ++i)
        ids.push_back(std::uint32_t(i + 1));
    return ids;
}

std::vector<DisplayFrame> ScreenCapturer::captureDisplays(const std::vector<std::uint32_t>& ids)
{
    // One enumeration serves the whole call, even if monitors change meanwhile.
    const auto rects = m_source->monitorRects();
    std::vector<DisplayFrame> frames;
    for (auto id : ids) {
        if (id == 0 || id > rects.size())
            continue;
        if (auto image = captureRect(rects[id - 1]))
            frames.push_back({ id, std::move(*image) });
    }
    return frames;
}

std::optional<CapturedImage> ScreenCapturer::captureRect(const MonitorRect& rect)
{
    const auto width = rect.width();
    const auto height = rect.height();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Frames keep their sizes within 32-bit signed integers, the row length too.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    if (width > limit / 4)
        return std::nullopt;

    auto pixels = m_source->copyRect(rect);
    const auto expectedSize = std::uint64_t(width) * std::uint64_t(height) * 4;
    if (!pixels || pixels->size() != expectedSize)
        return std::nullopt;
    for (std::size_t alpha = 3; alpha < pixels->size(); alpha += 4)
        (*pixels)[alpha] = 255;
    return CapturedImage(width, height, width * 4, std::move(*pixels));
}

} // namespace kastorel
