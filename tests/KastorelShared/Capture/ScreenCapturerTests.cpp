// The capturer's logic over a scripted monitor source that counts every
// platform step it is asked for.
#include "Capture/ScreenCapturer.h"

#include <gtest/gtest.h>

#include <map>

namespace kastorel {
namespace {

class ScriptedMonitorSource : public MonitorSource {
public:
    std::vector<MonitorRect> monitors;
    // Rectangles whose copy fails.
    std::vector<MonitorRect> failing;
    // The monitor list changes after the first enumeration when this is set.
    std::optional<std::vector<MonitorRect>> monitorsLater;

    int enumerations = 0;
    std::vector<MonitorRect> copies;

    std::vector<MonitorRect> monitorRects() override
    {
        ++enumerations;
        if (enumerations > 1 && monitorsLater)
            return *monitorsLater;
        return monitors;
    }

    std::optional<std::vector<std::uint8_t>> copyRect(const MonitorRect& rect) override
    {
        copies.push_back(rect);
        if (std::find(failing.begin(), failing.end(), rect) != failing.end())
            return std::nullopt;
        // Every byte tells the rectangle and its place in it; the fourth byte
        // of each pixel is 0, as screen copies leave it.
        std::vector<std::uint8_t> pixels;
        for (std::int64_t i = 0; i < rect.width() * rect.height(); ++i) {
            pixels.push_back(std::uint8_t(rect.left));
            pixels.push_back(std::uint8_t(rect.top));
            pixels.push_back(std::uint8_t(i));
            pixels.push_back(0);
        }
        return pixels;
    }
};

constexpr MonitorRect primary { 0, 0, 4, 3 };
constexpr MonitorRect leftOfPrimary { -5, -2, 0, 4 };
constexpr MonitorRect third { 4, 0, 7, 2 };

struct CapturerFixture : ::testing::Test {
    std::shared_ptr<ScriptedMonitorSource> source = std::make_shared<ScriptedMonitorSource>();
    ScreenCapturer capturer { source };

    std::vector<std::uint32_t> capturedIDs(const std::vector<DisplayFrame>& frames)
    {
        std::vector<std::uint32_t> ids;
        for (const auto& frame : frames)
            ids.push_back(frame.displayID);
        return ids;
    }
};

TEST_F(CapturerFixture, NumbersDisplaysInEnumerationOrder)
{
    source->monitors = { primary, leftOfPrimary, third };
    EXPECT_EQ(capturer.availableDisplayIDs(), (std::vector<std::uint32_t> { 1, 2, 3 }));
    EXPECT_EQ(source->enumerations, 1);
    EXPECT_TRUE(source->copies.empty());

    // Display 2 is the second enumerated monitor, though it lies leftmost.
    auto frames = capturer.captureDisplays({ 2 });
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].image.width(), 5);
    EXPECT_EQ(source->copies, (std::vector<MonitorRect> { leftOfPrimary }));
}

TEST_F(CapturerFixture, WithoutMonitorsDisplayOneExistsButGivesNoFrame)
{
    EXPECT_EQ(capturer.availableDisplayIDs(), (std::vector<std::uint32_t> { 1 }));
    EXPECT_TRUE(capturer.captureDisplays({ 1 }).empty());
    EXPECT_TRUE(source->copies.empty());
}

TEST_F(CapturerFixture, WalksTheRequestInItsOwnOrder)
{
    source->monitors = { primary, leftOfPrimary };
    struct Case {
        std::vector<std::uint32_t> request;
        std::vector<std::uint32_t> frames;
    };
    const Case cases[] = {
        { { 2, 0, 7, 1 }, { 2, 1 } },
        { { 1, 1 }, { 1, 1 } },
        { {}, {} },
        { { 0, 3, 0xffffffffu }, {} },
        { { 2, 2, 1, 2 }, { 2, 2, 1, 2 } },
    };
    for (const auto& c : cases) {
        source->enumerations = 0;
        source->copies.clear();
        const auto frames = capturer.captureDisplays(c.request);
        EXPECT_EQ(capturedIDs(frames), c.frames);
        EXPECT_EQ(source->enumerations, 1) << "one enumeration serves the whole call";
        EXPECT_EQ(source->copies.size(), c.frames.size()) << "only valid numbers reach the platform";
    }
}

TEST_F(CapturerFixture, RepeatedDisplaysGetFramesOfTheirOwn)
{
    source->monitors = { primary };
    const auto frames = capturer.captureDisplays({ 1, 1 });
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(frames[0].image.pixels(), frames[1].image.pixels());
    EXPECT_EQ(source->copies.size(), 2u);
}

TEST_F(CapturerFixture, FramesAreTightRowsWithOpaqueAlpha)
{
    source->monitors = { primary, leftOfPrimary };
    for (const auto& frame : capturer.captureDisplays({ 1, 2 })) {
        const auto& rect = source->monitors[frame.displayID - 1];
        const auto& image = frame.image;
        EXPECT_EQ(image.width(), rect.width());
        EXPECT_EQ(image.height(), rect.height());
        EXPECT_EQ(image.bytesPerRow(), 4 * image.width());
        const auto bytes = image.bytes();
        ASSERT_EQ(std::int64_t(bytes.size()), image.width() * image.height() * 4);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            EXPECT_EQ(bytes[i], std::uint8_t(rect.left));
            EXPECT_EQ(bytes[i + 1], std::uint8_t(rect.top));
            EXPECT_EQ(bytes[i + 2], std::uint8_t(i / 4));
            EXPECT_EQ(bytes[i + 3], 255);
        }
    }
}

TEST_F(CapturerFixture, EmptyRectanglesAreSkippedWithoutAPlatformCall)
{
    const MonitorRect noWidth { 10, 0, 10, 5 };
    const MonitorRect noHeight { 0, 7, 3, 7 };
    const MonitorRect inverted { 5, 5, 2, 2 };
    source->monitors = { noWidth, primary, noHeight, inverted };
    EXPECT_EQ(capturer.availableDisplayIDs().size(), 4u);
    EXPECT_EQ(capturedIDs(capturer.captureDisplays({ 1, 2, 3, 4 })), (std::vector<std::uint32_t> { 2 }));
    EXPECT_EQ(source->copies, (std::vector<MonitorRect> { primary }));
}

TEST_F(CapturerFixture, AFailedCopyLeavesOnlyThatDisplayOut)
{
    source->monitors = { primary, leftOfPrimary, third };
    source->failing = { leftOfPrimary };
    EXPECT_EQ(capturedIDs(capturer.captureDisplays({ 3, 2, 1 })), (std::vector<std::uint32_t> { 3, 1 }));
    EXPECT_EQ(source->copies.size(), 3u);
}

TEST_F(CapturerFixture, NumbersFollowTheLaterEnumeration)
{
    source->monitors = { primary, leftOfPrimary };
    source->monitorsLater = std::vector<MonitorRect> { third };
    const auto ids = capturer.availableDisplayIDs();
    EXPECT_EQ(ids, (std::vector<std::uint32_t> { 1, 2 }));
    const auto frames = capturer.captureDisplays(ids);
    ASSERT_EQ(capturedIDs(frames), (std::vector<std::uint32_t> { 1 }));
    EXPECT_EQ(frames[0].image.width(), third.width());
}

TEST_F(CapturerFixture, ASourceGivingTheWrongAmountOfPixelsGivesNoFrame)
{
    struct ShortSource : ScriptedMonitorSource {
        std::optional<std::vector<std::uint8_t>> copyRect(const MonitorRect&) override
        {
            return std::vector<std::uint8_t>(8);
        }
    };
    auto shortSource = std::make_shared<ShortSource>();
    shortSource->monitors = { primary };
    EXPECT_TRUE(ScreenCapturer(shortSource).captureDisplays({ 1 }).empty());
}

} // namespace
} // namespace kastorel
