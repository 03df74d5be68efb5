// Screen capture through GDI: the frame of display 1 holds, pixel for pixel,
// the pattern this test draws in its own window, every alpha byte is 255,
// and the numbering follows the system's monitor enumeration.
#include "Capture/WindowsScreenCapturer.h"

#include "PatternWindow.h"

#include <gtest/gtest.h>

using namespace kastorel;
using kastorel::testing::PatternWindow;

namespace {

std::vector<MonitorRect> systemMonitors()
{
    std::vector<MonitorRect> rects;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT rect, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<MonitorRect>*>(data)->push_back({ rect->left, rect->top, rect->right, rect->bottom });
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rects));
    return rects;
}

} // namespace

TEST(WindowsScreenCapturerTest, MonitorsAreTheSystemsEnumerationInItsOrder)
{
    const auto expected = systemMonitors();
    ASSERT_FALSE(expected.empty());
    WindowsMonitorSource source;
    EXPECT_EQ(source.monitorRects(), expected);

    WindowsScreenCapturer capturer;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 1; id <= expected.size(); ++id)
        ids.push_back(id);
    EXPECT_EQ(capturer.availableDisplayIDs(), ids);
}

TEST(WindowsScreenCapturerTest, CapturesTheDrawnPatternPixelForPixelWithOpaqueAlpha)
{
    const auto monitors = systemMonitors();
    ASSERT_FALSE(monitors.empty());
    const MonitorRect& screen = monitors.front();
    // Away from the corner where wine shows its own tray window.
    const int width = 240;
    const int height = 120;
    const int left = int(screen.left + (screen.width() - width) / 2);
    const int top = int(screen.top + (screen.height() - height) / 2);
    const PatternWindow window(left, top, width, height);
    ASSERT_TRUE(window.handle());

    WindowsScreenCapturer capturer;
    const auto frames = capturer.captureDisplays({ 1 });
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].displayID, 1u);
    const CapturedImage& image = frames[0].image;
    ASSERT_EQ(image.width(), screen.width());
    ASSERT_EQ(image.height(), screen.height());
    ASSERT_EQ(image.bytesPerRow(), image.width() * 4);
    const std::uint8_t* pixels = image.pixels()->data();
    ASSERT_EQ(image.pixels()->size(), std::size_t(image.width()) * std::size_t(image.height()) * 4);

    for (std::size_t i = 3; i < image.pixels()->size(); i += 4)
        ASSERT_EQ(pixels[i], 255) << "alpha at byte " << i;

    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = pixels + std::size_t(top - screen.top + y) * std::size_t(image.bytesPerRow())
                + std::size_t(left - screen.left + x) * 4;
            const std::uint32_t rgb = std::uint32_t(pixel[2]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[0];
            if (rgb != window.expectedColour(x, y) && mismatches++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << rgb << " instead of "
                              << window.expectedColour(x, y);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(WindowsScreenCapturerTest, RequestsOutsideTheMonitorListAreDroppedAndRepeatsCapturedEachTime)
{
    const auto count = std::uint32_t(systemMonitors().size());
    WindowsScreenCapturer capturer;
    const auto frames = capturer.captureDisplays({ count + 1, 0, 1, 1 });
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].displayID, 1u);
    EXPECT_EQ(frames[1].displayID, 1u);
    EXPECT_NE(frames[0].image.pixels(), frames[1].image.pixels());
    EXPECT_TRUE(capturer.captureDisplays({}).empty());
}

TEST(WindowsScreenCapturerTest, ARectangleWithoutAreaGivesNoFrame)
{
    WindowsMonitorSource source;
    EXPECT_FALSE(source.copyRect({ 10, 10, 10, 20 }));
    EXPECT_FALSE(source.copyRect({ 10, 20, 30, 20 }));
}
