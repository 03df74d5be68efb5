// The first opening of the timeline window in a process: without a display
// the window's thread ends and a later call starts it again; a URL given
// while the window is being made is the one it first loads.
#include "TestPage.h"
#include "XDesktop.h"

#include "cwebview_testing.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

using namespace kastorel::testing;
using kastorel::webview_testing::LoadWatcher;

TEST(FirstOpening, RetriesWithoutADisplayAndFirstLoadsTheLatestUrl)
{
    // A user's locale that GTK could switch the process to; set while no
    // other thread runs.
    setenv("LC_ALL", "C.UTF-8", 1);
    XDesktop desktop;
    TestPage earlier("earlier.html");
    TestPage latest("latest.html");
    earlier.write("earlier");
    latest.write("latest");

    // Overwriting the variable (never removing it) keeps glibc from moving
    // the environment while other threads may read it.
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", "", 1);
    openTimeline(earlier.url());
    ASSERT_TRUE(kastorel::webview_testing::waitForFailedStart(webViewTimeout));
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(kastorel::webview_testing::windowThread());
    EXPECT_FALSE(desktop.find("Kastorel"));

    // The grab holds the new window thread inside its connection to the server,
    // so the second call surely comes before the window exists.
    desktop.grabServer();
    openTimeline(earlier.url(), "Not the title");
    auto thread = kastorel::webview_testing::windowThread();
    ASSERT_TRUE(thread);
    openTimeline(latest.url());
    LoadWatcher loads;
    desktop.ungrabServer();

    EXPECT_EQ(loads.waitForLoads(1, webViewTimeout), std::vector { latest.loadedUri() });
    auto window = desktop.waitFor("Kastorel", [](const TopLevelWindow& window) { return window.mapped; }, webViewTimeout);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, 1180);
    EXPECT_EQ(window->height, 800);
    EXPECT_EQ(kastorel::webview_testing::windowThread(), thread);
    EXPECT_EQ(kastorel::webview_testing::evaluate("return document.getElementById('version').textContent;", webViewTimeout),
        "\"latest\"");
    // Starting GTK leaves the process's locale as it was.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}
