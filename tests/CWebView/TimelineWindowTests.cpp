// The timeline window once it exists, driven the way the shell drives it:
// every call shows it, brings it to the front and loads the page again;
// closing hides it; the web view fills it. Each test opens the window itself,
// so the tests hold in any order.
#include "TestPage.h"
#include "WebProcesses.h"
#include "XDesktop.h"

#include "AppIcon.h"
#include "cwebview.h"
#include "cwebview_testing.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace kastorel::testing;
namespace webview = kastorel::webview_testing;

namespace {

constexpr const char* title = "Kastorel";

bool isMapped(const TopLevelWindow& window)
{
    return window.mapped;
}

bool isUnmapped(const TopLevelWindow& window)
{
    return !window.mapped;
}

bool isMappedOnTop(const TopLevelWindow& window)
{
    return window.mapped && window.topmost;
}

bool isMappedBelowAnother(const TopLevelWindow& window)
{
    return window.mapped && !window.topmost;
}

// The colour of the timeline page's body as its template gives it, as
// 0xRRGGBB.
std::uint32_t pageBackgroundOfTheTemplate()
{
    std::ifstream file(KASTOREL_SOURCE_DIR "/KastorelShared/Timeline/timeline.html");
    std::stringstream text;
    text << file.rdbuf();
    const std::string page = text.str();
    std::smatch found;
    if (!std::regex_search(page, found, std::regex(R"(body \{[^}]*background: #([0-9a-fA-F]{6});)"))) {
        ADD_FAILURE() << "the template's body has no background colour";
        return 0;
    }
    return static_cast<std::uint32_t>(std::stoul(found[1].str(), nullptr, 16));
}

std::string cssColour(std::uint32_t rgb)
{
    return "rgb(" + std::to_string(rgb >> 16) + "," + std::to_string((rgb >> 8) & 0xFF) + ","
        + std::to_string(rgb & 0xFF) + ")";
}

class TimelineWindowTest : public ::testing::Test {
protected:
    void SetUp() override { page.write("first"); }

    // Opens the page and waits until it has loaded and the window shows.
    TopLevelWindow openAndWait(const std::string& url)
    {
        webview::LoadWatcher loads;
        openTimeline(url);
        auto finished = loads.waitForLoads(1, webViewTimeout);
        EXPECT_EQ(finished.size(), 1u);
        auto window = desktop.waitFor(title, isMapped, webViewTimeout);
        EXPECT_TRUE(window);
        return window.value_or(TopLevelWindow {});
    }

    std::string evaluate(const std::string& functionBody)
    {
        return webview::evaluate(functionBody, webViewTimeout).value_or("(no answer)");
    }

    // A remade window behaves as the first did: closing it hides it, and the
    // next call shows that same window again.
    void expectClosingHidesAndTheNextCallShows(const TopLevelWindow& window)
    {
        desktop.requestClose(window.id);
        auto hidden = desktop.waitFor(title, isUnmapped, webViewTimeout);
        ASSERT_TRUE(hidden);
        EXPECT_EQ(hidden->id, window.id);
        EXPECT_EQ(openAndWait(page.url()).id, window.id);
    }

    XDesktop desktop;
    TestPage page;
};

} // namespace

TEST_F(TimelineWindowTest, EveryCallReloadsThePageAsRewrittenOnTheSameThread)
{
    openAndWait(page.url());
    auto thread = webview::windowThread();
    ASSERT_TRUE(thread);
    EXPECT_EQ(evaluate("document.getElementById('search').value = 'needle'; window.before = true; return true;"), "true");
    page.write("second");

    openAndWait(page.url());
    EXPECT_EQ(evaluate("return [document.getElementById('search').value, typeof window.before,"
                       " performance.getEntriesByType('navigation')[0].type,"
                       " document.getElementById('version').textContent];"),
        R"(["","undefined","reload","second"])");
    EXPECT_EQ(webview::windowThread(), thread);
}

TEST_F(TimelineWindowTest, OtherUrlIsLoadedAsANewPage)
{
    TestPage other("other.html");
    other.write("other");
    openAndWait(page.url());
    openAndWait(other.url());
    EXPECT_EQ(evaluate("return [location.href, performance.getEntriesByType('navigation')[0].type];"),
        "[\"" + other.loadedUri() + "\",\"navigate\"]");
}

TEST_F(TimelineWindowTest, IsTitledKastorelAtItsSizeWhateverTheTitleGiven)
{
    webview::LoadWatcher loads;
    openTimeline(page.url(), "Something else");
    ASSERT_EQ(loads.waitForLoads(1, webViewTimeout).size(), 1u);
    auto window = desktop.waitFor(title, isMapped, webViewTimeout);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, 1180);
    EXPECT_EQ(window->height, 800);
    // The web view fills the window.
    EXPECT_EQ(evaluate("return [innerWidth, innerHeight];"), "[1180,800]");
}

TEST_F(TimelineWindowTest, WebViewFollowsTheWindowSize)
{
    auto window = openAndWait(page.url());
    const char* waitForViewport = R"(
        const wanted = () => innerWidth === %d && innerHeight === %d;
        while (!wanted())
            await new Promise(resolve => addEventListener('resize', resolve, { once: true }));
        return [innerWidth, innerHeight];)";
    auto viewportOf = [&](int width, int height) {
        char script[512];
        std::snprintf(script, sizeof script, waitForViewport, width, height);
        return evaluate(script);
    };

    desktop.resize(window.id, 900, 600);
    EXPECT_EQ(viewportOf(900, 600), "[900,600]");
    desktop.resize(window.id, 1180, 800);
    EXPECT_EQ(viewportOf(1180, 800), "[1180,800]");
}

TEST_F(TimelineWindowTest, CloseHidesTheWindowAndTheNextCallShowsItReloaded)
{
    auto shown = openAndWait(page.url());
    EXPECT_EQ(evaluate("document.getElementById('search').value = 'needle'; return true;"), "true");

    desktop.requestClose(shown.id);
    auto hidden = desktop.waitFor(title, isUnmapped, webViewTimeout);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->id, shown.id);

    auto again = openAndWait(page.url());
    EXPECT_EQ(again.id, shown.id);
    EXPECT_EQ(evaluate("return document.getElementById('search').value;"), "\"\"");
}

TEST_F(TimelineWindowTest, WindowDestroyedByAnotherClientIsMadeAnewAtTheNextCall)
{
    auto shown = openAndWait(page.url());
    auto thread = webview::windowThread();
    desktop.destroy(shown.id);
    ASSERT_TRUE(desktop.waitForNone(title, webViewTimeout));
    page.write("after");

    auto again = openAndWait(page.url());
    EXPECT_NE(again.id, shown.id);
    EXPECT_EQ(again.width, 1180);
    EXPECT_EQ(again.height, 800);
    EXPECT_EQ(evaluate("return [document.getElementById('version').textContent, innerWidth, innerHeight];"),
        R"(["after",1180,800])");
    EXPECT_EQ(webview::windowThread(), thread);

    expectClosingHidesAndTheNextCallShows(again);
}

// xkill ends the connection of the window's maker: GTK's whole connection.
// The process lives on, and every time the window is made anew on a new one.
TEST_F(TimelineWindowTest, WindowWhoseConnectionWasKilledIsMadeAnewAtTheNextCall)
{
    auto shown = openAndWait(page.url());
    auto thread = webview::windowThread();
    // Another connection of this process, as the capture holds, is untouched.
    XDesktop other;
    for (const char* version : { "after one kill", "after two kills" }) {
        desktop.killOwner(shown.id);
        ASSERT_TRUE(desktop.waitForNone(title, webViewTimeout)) << version;
        page.write(version);

        // The server may give the new connection the ids of the killed one,
        // so the new window's id says nothing.
        auto again = openAndWait(page.url());
        EXPECT_EQ(again.width, 1180);
        EXPECT_EQ(again.height, 800);
        EXPECT_EQ(evaluate("return [document.getElementById('version').textContent, innerWidth, innerHeight];"),
            std::string("[\"") + version + "\",1180,800]");
        EXPECT_EQ(webview::windowThread(), thread);
        EXPECT_TRUE(other.find(title));
        shown = again;
    }

    expectClosingHidesAndTheNextCallShows(shown);
}

TEST_F(TimelineWindowTest, EveryCallBringsTheWindowToTheFront)
{
    openAndWait(page.url());
    desktop.mapCoveringWindow();
    ASSERT_TRUE(desktop.waitFor(title, isMapped, webViewTimeout));
    EXPECT_FALSE(desktop.find(title)->topmost);

    webview::LoadWatcher loads;
    openTimeline(page.url());
    EXPECT_TRUE(desktop.waitFor(title, isMappedOnTop, webViewTimeout));
    EXPECT_EQ(loads.waitForLoads(1, webViewTimeout).size(), 1u);
}

TEST_F(TimelineWindowTest, EmptyUrlShowsTheWindowAndNavigatesNowhere)
{
    openAndWait(page.url());
    EXPECT_EQ(evaluate("window.kept = true; return true;"), "true");
    desktop.mapCoveringWindow();
    ASSERT_TRUE(desktop.waitFor(title, isMappedBelowAnother, webViewTimeout));

    openTimeline("");
    ASSERT_TRUE(desktop.waitFor(title, isMappedOnTop, webViewTimeout));
    // Asked behind the show request, so a navigation it started would be under way.
    EXPECT_EQ(webview::isLoading(webViewTimeout), false);
    EXPECT_EQ(evaluate("return window.kept === true;"), "true");
}

TEST_F(TimelineWindowTest, EmptyUrlAfterClosingShowsTheWindowWithoutAPage)
{
    auto shown = openAndWait(page.url());
    desktop.requestClose(shown.id);
    ASSERT_TRUE(desktop.waitFor(title, isUnmapped, webViewTimeout));

    openTimeline("");
    ASSERT_TRUE(desktop.waitFor(title, isMapped, webViewTimeout));
    EXPECT_EQ(webview::isLoading(webViewTimeout), false);
    // The page went with its web process when the window closed.
    EXPECT_FALSE(webview::evaluate("return 1;", std::chrono::seconds(5)));

    page.write("again");
    openAndWait(page.url());
    EXPECT_EQ(evaluate("return document.getElementById('version').textContent;"), "\"again\"");
}

TEST_F(TimelineWindowTest, ClosingEndsThePagesWebProcessAndTheNextCallStartsAnother)
{
    // A page of captures holds its decoded pictures in the web process, most
    // of a gigabyte for a full timeline; closing must give that back.
    auto shown = openAndWait(page.url());
    const auto before = webProcesses();
    ASSERT_EQ(before.size(), 1u);

    desktop.requestClose(shown.id);
    ASSERT_TRUE(desktop.waitFor(title, isUnmapped, webViewTimeout));
    EXPECT_TRUE(waitForNoWebProcess(webViewTimeout));

    page.write("reopened");
    auto again = openAndWait(page.url());
    EXPECT_EQ(again.id, shown.id);
    EXPECT_EQ(evaluate("return [document.getElementById('version').textContent, document.getElementById('search').value];"),
        R"(["reopened",""])");
    const auto after = webProcesses();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].pid, before[0].pid);
}

TEST_F(TimelineWindowTest, ShowRequestStartsItsNavigationAtOnce)
{
    // The check above means something only if a navigating call is seen loading.
    openAndWait(page.url());
    webview::LoadWatcher loads;
    openTimeline(page.url());
    EXPECT_EQ(webview::isLoading(webViewTimeout), true);
    loads.waitForLoads(1, webViewTimeout);
}

TEST_F(TimelineWindowTest, PageReadsPicturesThroughFileUrls)
{
    openAndWait(page.url());
    EXPECT_EQ(evaluate(R"(
        const picture = document.getElementById('picture');
        if (!picture.complete)
            await new Promise(resolve => { picture.onload = picture.onerror = resolve; });
        return [picture.naturalWidth, picture.naturalHeight];)"),
        "[4,3]");
}

TEST_F(TimelineWindowTest, MissingPageIsLoadedOnceItIsWritten)
{
    TestPage later("later.html");
    {
        // The failed load finishes, and then WebKit's page for it.
        webview::LoadWatcher loads;
        openTimeline(later.url());
        ASSERT_EQ(loads.waitForLoads(2, webViewTimeout).size(), 2u);
    }
    later.write("written");
    openAndWait(later.url());
    EXPECT_EQ(evaluate("return document.getElementById('version').textContent;"), "\"written\"");
}

TEST_F(TimelineWindowTest, UnpairedSurrogateInTheUrlReadsAsTheReplacementCharacter)
{
    TestPage replaced("replaced\uFFFD.html");
    replaced.write("replaced");
    auto url = utf16z(replaced.url());
    std::replace(url.begin(), url.end(), uint16_t { 0xFFFD }, uint16_t { 0xDC00 });
    auto title = utf16z("Kastorel");

    webview::LoadWatcher loads;
    ks_webview_open(title.data(), url.data());
    EXPECT_EQ(loads.waitForLoads(1, webViewTimeout), std::vector { replaced.loadedUri() });
    EXPECT_EQ(evaluate("return document.getElementById('version').textContent;"), "\"replaced\"");
}

TEST_F(TimelineWindowTest, AWebProcessThatDiedIsReplacedAtTheNextCall)
{
    // A crash, or the system ending the process that holds the page's
    // pictures for its memory: the next opening must still show the page.
    openAndWait(page.url());
    const auto before = webProcesses();
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(::kill(before[0].pid, SIGKILL), 0);
    // The view may start the next one at once, by itself.
    ASSERT_TRUE(waitForWebProcessToEnd(before[0].pid, webViewTimeout));

    page.write("after the crash");
    openAndWait(page.url());
    EXPECT_EQ(evaluate("return document.getElementById('version').textContent;"), "\"after the crash\"");
    const auto after = webProcesses();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].pid, before[0].pid);
}

TEST_F(TimelineWindowTest, AWebProcessThatDiesWhileShownIsReplacedWithoutAnotherCall)
{
    openAndWait(page.url());
    const auto before = webProcesses();
    ASSERT_EQ(before.size(), 1u);
    page.write("reloaded by itself");

    webview::LoadWatcher loads;
    ASSERT_EQ(::kill(before[0].pid, SIGKILL), 0);
    EXPECT_EQ(loads.waitForLoads(1, webViewTimeout).size(), 1u);
    EXPECT_EQ(evaluate("return document.getElementById('version').textContent;"), "\"reloaded by itself\"");
}

// Each opening showed the theme's light grey for a moment before the dark
// page: where the page does not draw, the window shows the page's colour.
TEST_F(TimelineWindowTest, WhereThePageDoesNotDrawTheWindowShowsThePagesBackground)
{
    const std::uint32_t background = pageBackgroundOfTheTemplate();
    auto shown = openAndWait(page.url());
    const auto colours = webview::backgrounds(webViewTimeout);
    ASSERT_TRUE(colours);
    EXPECT_EQ(colours->window, cssColour(background));
    EXPECT_EQ(colours->view, cssColour(background));

    // Without a page, as before the page first draws: the page went with its
    // web process when the window closed, and no URL loads another.
    desktop.requestClose(shown.id);
    ASSERT_TRUE(desktop.waitFor(title, isUnmapped, webViewTimeout));
    openTimeline("");
    ASSERT_TRUE(desktop.waitFor(title, isMapped, webViewTimeout));
    std::optional<std::uint32_t> middle;
    const auto deadline = std::chrono::steady_clock::now() + webViewTimeout;
    while ((middle = desktop.pixel(shown.id, shown.width / 2, shown.height / 2)) != background
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(middle);
    EXPECT_EQ(*middle, background) << std::hex << *middle;
}

TEST_F(TimelineWindowTest, HasTheProgramsIcon)
{
    auto shown = openAndWait(page.url());
    const auto icons = desktop.icons(shown.id);
    std::vector<int> sizes;
    for (const WindowIcon& icon : icons) {
        EXPECT_EQ(icon.width, icon.height);
        sizes.push_back(icon.width);
        const kastorel::IconPixmap drawn = kastorel::drawAppIcon(icon.width);
        std::vector<std::uint32_t> expected;
        for (std::size_t at = 0; at + 3 < drawn.argb.size(); at += 4)
            expected.push_back((std::uint32_t(drawn.argb[at]) << 24) | (drawn.argb[at + 1] << 16)
                | (drawn.argb[at + 2] << 8) | drawn.argb[at + 3]);
        EXPECT_EQ(icon.argb, expected) << "the icon of " << icon.width << " pixels";
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int> { 16, 24, 32, 48, 64, 128 }));
}

// The menu a right click offers holds only what works on the timeline page.
TEST_F(TimelineWindowTest, ContextMenuOffersOnlyWhatWorksOnThePage)
{
    openAndWait(page.url());
    constexpr int separator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
    const struct {
        const char* where;
        std::vector<int> offered;
        std::vector<int> shown;
    } cases[] = {
        { "a picture",
            { WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
                WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD },
            { WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD } },
        { "the page",
            { WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
                WEBKIT_CONTEXT_MENU_ACTION_RELOAD },
            {} },
        { "selected text, and the page",
            { separator, WEBKIT_CONTEXT_MENU_ACTION_COPY, separator, separator, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
                WEBKIT_CONTEXT_MENU_ACTION_RELOAD, separator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, separator },
            { WEBKIT_CONTEXT_MENU_ACTION_COPY } },
        { "the search field",
            { WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                WEBKIT_CONTEXT_MENU_ACTION_DELETE, separator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, separator,
                WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
                WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI },
            { WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                WEBKIT_CONTEXT_MENU_ACTION_DELETE, separator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, separator,
                WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
                WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI } },
    };
    for (const auto& menu : cases)
        EXPECT_EQ(webview::contextMenuOffering(menu.offered, webViewTimeout), menu.shown) << menu.where;
}
