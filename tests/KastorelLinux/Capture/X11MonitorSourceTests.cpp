// Screen capture on a real X server: the session's Xvfb with two RandR
// monitors, LEFT 1920x1080 at (0,0) and RIGHT 1280x1024 at (1920,0) on one
// 3200x1080 screen, whose root window is painted with a known pattern.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "Capture/ScreenCapturer.h"
#include "Capture/X11Connection.h"
#include "Capture/X11MonitorSource.h"
#include "PrivateXServer.h"
#include "support/ScopedEnvironment.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace kastorel {
namespace {

constexpr int screenWidth = 3200;
constexpr int screenHeight = 1080;
constexpr MonitorRect left { 0, 0, 1920, 1080 };
constexpr MonitorRect right { 1920, 0, 3200, 1024 };

// Every pixel's colour tells where it lies, so a shifted origin, a wrong
// row length or swapped channels all show.
struct Colour {
    std::uint8_t red, green, blue;
};
Colour patternAt(int x, int y)
{
    return { std::uint8_t(x % 251), std::uint8_t(y % 241), std::uint8_t(x / 251 + 13 * (y / 241)) };
}

// The frame that a monitor at `rect` must give.
std::vector<std::uint8_t> expectedFrame(const MonitorRect& rect)
{
    std::vector<std::uint8_t> bytes(std::size_t(rect.width() * rect.height() * 4));
    auto* out = bytes.data();
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            const auto colour = patternAt(x, y);
            *out++ = colour.blue;
            *out++ = colour.green;
            *out++ = colour.red;
            *out++ = 255;
        }
    }
    return bytes;
}

void paintRootWithPattern()
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    ASSERT_EQ(visual->red_mask, 0xff0000u);
    ASSERT_EQ(visual->blue_mask, 0xffu);
    XImage* image = XCreateImage(display, visual, unsigned(DefaultDepth(display, screen)), ZPixmap, 0, nullptr,
        screenWidth, screenHeight, 32, 0);
    ASSERT_NE(image, nullptr);
    image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * screenHeight));
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const auto c = patternAt(x, y);
            XPutPixel(image, x, y, (static_cast<unsigned long>(c.red) << 16) | (static_cast<unsigned long>(c.green) << 8) | c.blue);
        }
    }
    GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
    XPutImage(display, DefaultRootWindow(display), gc, image, 0, 0, 0, 0, screenWidth, screenHeight);
    XSync(display, False);
    XFreeGC(display, gc);
    XDestroyImage(image);
    XCloseDisplay(display);
}

std::vector<std::uint32_t> idsOf(const std::vector<DisplayFrame>& frames)
{
    std::vector<std::uint32_t> ids;
    for (const auto& frame : frames)
        ids.push_back(frame.displayID);
    return ids;
}

std::shared_ptr<X11MonitorSource> sourceWith(X11PixelTransfer transfer)
{
    return std::make_shared<X11MonitorSource>(X11MonitorSource::Options { std::nullopt, transfer });
}

constexpr X11PixelTransfer allTransfers[] = {
    X11PixelTransfer::Automatic,
    X11PixelTransfer::SharedMemory,
    X11PixelTransfer::GetImage,
};

class X11Capture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { paintRootWithPattern(); }
};

TEST_F(X11Capture, ListsTheMonitorsInRandROrder)
{
    EXPECT_EQ(X11MonitorSource().monitorRects(), (std::vector<MonitorRect> { left, right }));
    EXPECT_EQ(ScreenCapturer(std::make_shared<X11MonitorSource>()).availableDisplayIDs(),
        (std::vector<std::uint32_t> { 1, 2 }));
}

TEST_F(X11Capture, EachFrameShowsItsMonitorFromItsOwnOrigin)
{
    const auto expectedLeft = expectedFrame(left);
    const auto expectedRight = expectedFrame(right);
    for (auto transfer : allTransfers) {
        SCOPED_TRACE(int(transfer));
        const auto frames = ScreenCapturer(sourceWith(transfer)).captureDisplays({ 1, 2 });
        ASSERT_EQ(idsOf(frames), (std::vector<std::uint32_t> { 1, 2 }));
        EXPECT_EQ(frames[0].image.width(), 1920);
        EXPECT_EQ(frames[0].image.height(), 1080);
        EXPECT_EQ(frames[0].image.bytesPerRow(), 1920 * 4);
        EXPECT_EQ(frames[1].image.width(), 1280);
        EXPECT_EQ(frames[1].image.height(), 1024);
        EXPECT_EQ(frames[1].image.bytesPerRow(), 1280 * 4);
        // Whole-buffer comparisons: one failure, not millions.
        EXPECT_TRUE(*frames[0].image.pixels() == expectedLeft);
        EXPECT_TRUE(*frames[1].image.pixels() == expectedRight);
    }
}

TEST_F(X11Capture, SharedMemoryAndImageRequestsGiveTheSameBytes)
{
    const MonitorRect odd { 1901, 17, 1939, 1079 };
    const auto shared = sourceWith(X11PixelTransfer::SharedMemory)->copyRect(odd);
    const auto requested = sourceWith(X11PixelTransfer::GetImage)->copyRect(odd);
    ASSERT_TRUE(shared.has_value());
    ASSERT_TRUE(requested.has_value());
    EXPECT_TRUE(*shared == *requested);
}

TEST_F(X11Capture, WalksTheRequestAgainstTheRealMonitors)
{
    ScreenCapturer capturer(std::make_shared<X11MonitorSource>());
    const auto frames = capturer.captureDisplays({ 2, 0, 7, 1 });
    ASSERT_EQ(idsOf(frames), (std::vector<std::uint32_t> { 2, 1 }));
    EXPECT_EQ(frames[0].image.width(), 1280);
    EXPECT_EQ(frames[1].image.width(), 1920);

    const auto twice = capturer.captureDisplays({ 1, 1 });
    ASSERT_EQ(idsOf(twice), (std::vector<std::uint32_t> { 1, 1 }));
    EXPECT_NE(twice[0].image.pixels(), twice[1].image.pixels());
    EXPECT_TRUE(twice[0].image == twice[1].image);
}

TEST_F(X11Capture, ARectangleOffTheScreenGivesNoFrameAndLeavesNothingBroken)
{
    const MonitorRect offScreen { 3100, 1000, 3300, 1100 };
    for (auto transfer : allTransfers) {
        SCOPED_TRACE(int(transfer));
        auto source = sourceWith(transfer);
        EXPECT_FALSE(source->copyRect(offScreen).has_value());
        const auto after = source->copyRect(right);
        ASSERT_TRUE(after.has_value());
        auto expected = expectedFrame(right);
        for (std::size_t alpha = 3; alpha < expected.size(); alpha += 4)
            expected[alpha] = (*after)[alpha];
        EXPECT_TRUE(*after == expected);
    }
}

void expectNoDisplayAtAll(std::shared_ptr<X11MonitorSource> source)
{
    EXPECT_TRUE(source->monitorRects().empty());
    EXPECT_FALSE(source->copyRect(left).has_value());
    ScreenCapturer capturer(source);
    EXPECT_EQ(capturer.availableDisplayIDs(), (std::vector<std::uint32_t> { 1 }));
    EXPECT_TRUE(capturer.captureDisplays({ 1, 2 }).empty());
}

TEST(X11CaptureWithoutServer, NoDisplayVariableMeansNoMonitors)
{
    testing::ScopedEnvironment environment;
    environment.unset("DISPLAY");
    expectNoDisplayAtAll(std::make_shared<X11MonitorSource>());
}

TEST(X11CaptureWithoutServer, AnUnreachableDisplayMeansNoMonitors)
{
    expectNoDisplayAtAll(std::make_shared<X11MonitorSource>(X11MonitorSource::Options { ":65000", {} }));
}

TEST(X11CaptureWithoutServer, AServerThatWentAwayMeansNoMonitors)
{
    PrivateXServer server;
    ASSERT_FALSE(server.displayName().empty());
    auto source = std::make_shared<X11MonitorSource>(X11MonitorSource::Options { server.displayName(), {} });
    ScreenCapturer capturer(source);
    const auto before = capturer.captureDisplays({ 1 });
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].image.width(), 800);
    server.stop();
    expectNoDisplayAtAll(source);
}

TEST(X11CaptureWithoutServer, WithoutSharedMemoryTheImageRequestServes)
{
    PrivateXServer server({ "-extension", "MIT-SHM" });
    ASSERT_FALSE(server.displayName().empty());
    auto sourceOn = [&](X11PixelTransfer transfer) {
        return X11MonitorSource(X11MonitorSource::Options { server.displayName(), transfer });
    };
    const MonitorRect whole { 0, 0, 800, 600 };
    EXPECT_FALSE(sourceOn(X11PixelTransfer::SharedMemory).copyRect(whole).has_value());
    const auto automatic = sourceOn(X11PixelTransfer::Automatic).copyRect(whole);
    const auto requested = sourceOn(X11PixelTransfer::GetImage).copyRect(whole);
    ASSERT_TRUE(automatic.has_value());
    ASSERT_TRUE(requested.has_value());
    EXPECT_EQ(automatic->size(), 800u * 600 * 4);
    EXPECT_TRUE(*automatic == *requested);
}

TEST(X11CaptureWithoutServer, AConnectionBrokenMidwayDoesNotEndTheProcess)
{
    PrivateXServer server;
    ASSERT_FALSE(server.displayName().empty());
    X11Connection connection(server.displayName());
    ASSERT_TRUE(connection.isOpen());
    EXPECT_TRUE(connection.roundTripSucceeded());
    server.stop();
    EXPECT_FALSE(connection.roundTripSucceeded());
    EXPECT_TRUE(connection.isBroken());
    XImage* image = XGetImage(connection.display(), connection.root(), 0, 0, 10, 10, AllPlanes, ZPixmap);
    EXPECT_EQ(image, nullptr);
    if (image)
        XDestroyImage(image);
}

} // namespace
} // namespace kastorel
