// Our X connections beside a toolkit that installs its own process-wide
// error handler later, from another thread, as GTK does when the timeline
// window starts: a failed request on our connection must still show as a
// failed step, and must never reach the toolkit's handler, while errors on
// the toolkit's own connections still do.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "Capture/X11Connection.h"

#include <X11/Xlib.h>

#include <atomic>
#include <thread>

namespace kastorel {
namespace {

std::atomic<int> g_toolkitErrors { 0 };

int toolkitErrorHandler(Display*, XErrorEvent*)
{
    ++g_toolkitErrors;
    return 0;
}

// A window id that names no window: one of the connection's own, destroyed.
Window goneWindow(Display* display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, window);
    return window;
}

class ToolkitBeside : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Our connections have been in use before the toolkit comes up.
        X11Connection earlier(std::nullopt);
        ASSERT_TRUE(earlier.isOpen());
        std::thread([this] { m_previous = XSetErrorHandler(toolkitErrorHandler); }).join();
        g_toolkitErrors = 0;
    }

    void TearDown() override { XSetErrorHandler(m_previous); }

private:
    XErrorHandler m_previous = nullptr;
};

TEST_F(ToolkitBeside, AFailedRequestOnOurConnectionStillShowsAsFailed)
{
    X11Connection connection(std::nullopt);
    ASSERT_TRUE(connection.isOpen());
    EXPECT_TRUE(connection.roundTripSucceeded());

    XMapWindow(connection.display(), goneWindow(connection.display()));
    EXPECT_FALSE(connection.roundTripSucceeded());
    EXPECT_FALSE(connection.isBroken());
    EXPECT_EQ(g_toolkitErrors, 0);

    // The failure was taken; the connection serves on.
    EXPECT_TRUE(connection.roundTripSucceeded());
}

TEST_F(ToolkitBeside, ErrorsOnTheToolkitsConnectionsStillReachItsHandler)
{
    X11Connection ours(std::nullopt);
    ASSERT_TRUE(ours.isOpen());
    Display* toolkits = XOpenDisplay(nullptr);
    ASSERT_NE(toolkits, nullptr);

    XMapWindow(toolkits, goneWindow(toolkits));
    XSync(toolkits, False);
    EXPECT_EQ(g_toolkitErrors, 1);
    EXPECT_TRUE(ours.roundTripSucceeded());
    XCloseDisplay(toolkits);
}

} // namespace
} // namespace kastorel
