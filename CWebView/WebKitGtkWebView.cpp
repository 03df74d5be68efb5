// The timeline window on Linux: a GTK window holding a WebKit web view. GTK
// is initialised on a UI thread of our own and runs its main loop there, on
// GLib's global default context; nothing else in the process touches GTK or
// WebKit.
//
// The caller's thread and the UI thread share one value, the requested URL,
// under g_urlMutex. A show request travels as a source attached to the
// default context, so the caller never waits, and the UI thread reads the URL
// only when it navigates: it always loads the URL stored before the request
// was queued, or a newer one.
#include "cwebview.h"
#include "WebKitGtkDestroyedWindows.h"
#include "WebKitGtkLostConnections.h"
#include "WebKitGtkUiThread.h"
#include "WebKitGtkTimelineView.h"
#include "WebKitGtkWindowLook.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* windowTitle = "Kastorel";
constexpr int windowWidth = 1180;
constexpr int windowHeight = 800;
// Linux keeps at most 15 bytes of a thread's name.
constexpr const char* uiThreadName = "KastorelWebView";

// The shared text and its lock are never destroyed: the process may exit
// while the UI thread still reads them.
std::mutex& g_urlMutex = *new std::mutex;
std::u16string& g_url = *new std::u16string;
// Written and read only on the thread that calls ks_webview_open.
std::optional<pthread_t> g_thread;
// Set once by the UI thread when it has made its first window: from then on
// show requests go to the UI thread.
std::atomic<bool> g_windowMade { false };
// Used only on the UI thread. Both are null while no window exists: before
// the first is made, and after another client destroyed it.
GtkWindow* g_window = nullptr;
WebKitWebView* g_webview = nullptr;

void setUrl(std::u16string url)
{
    std::lock_guard lock(g_urlMutex);
    g_url = std::move(url);
}

std::u16string currentUrl()
{
    std::lock_guard lock(g_urlMutex);
    return g_url;
}

std::u16string copyUntilNul(const uint16_t* text)
{
    std::u16string copy;
    for (; *text != 0; ++text)
        copy.push_back(static_cast<char16_t>(*text));
    return copy;
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// WebKit takes URLs as UTF-8. The caller's text is not checked, so an
// unpaired surrogate becomes U+FFFD, as a URL parser reading UTF-16 makes it.
std::string toUtf8(std::u16string_view text)
{
    auto isHigh = [](char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    auto isLow = [](char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (isHigh(unit) && i + 1 < text.size() && isLow(text[i + 1])) {
            char32_t low = text[++i];
            appendUtf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (isHigh(unit) || isLow(unit)) {
            appendUtf8(utf8, 0xFFFD);
        } else {
            appendUtf8(utf8, unit);
        }
    }
    return utf8;
}

// Loading the URL the web view already shows must load the page again as a
// reload; WebKit would take it as a new navigation. The URL is compared as
// given and as WebKit parsed it when it was loaded, so that a page the user
// left by a link is loaded anew.
struct Navigation {
    std::string url;
    std::string parsedUrl;
};
Navigation& g_lastNavigation = *new Navigation; // UI thread only; never destroyed, as above

// Set by every load that a show request makes; see reloadAfterWebProcessEnded.
bool g_mayLoadAgainAfterEnd = false; // UI thread only

void loadAgain(WebKitWebView* webView, const std::string& url)
{
    g_mayLoadAgainAfterEnd = true;
    const char* shown = webkit_web_view_get_uri(webView);
    if (shown != nullptr && url == g_lastNavigation.url && shown == g_lastNavigation.parsedUrl) {
        webkit_web_view_reload(webView);
        return;
    }
    webkit_web_view_load_uri(webView, url.c_str());
    shown = webkit_web_view_get_uri(webView);
    g_lastNavigation = { url, shown != nullptr ? shown : "" };
}

void doNavigate()
{
    if (g_webview == nullptr)
        return;
    std::u16string url = currentUrl();
    if (!url.empty())
        loadAgain(g_webview, toUtf8(url));
}

// Closing only hides the window: it lives until the process ends. Its page
// does not: the web process holds every picture the page decoded (most of a
// gigabyte for a full timeline) and keeps that memory after leaving the page,
// so the web process is ended. The next show request loads the page anew,
// and WebKit starts another web process for it.
gboolean hideInsteadOfClosing(GtkWidget* window, GdkEvent*, gpointer)
{
    gtk_widget_hide(window);
    if (g_webview != nullptr) {
        webkit_web_view_terminate_web_process(g_webview);
        g_lastNavigation = {};
    }
    return TRUE;
}

// A web process that ended on its own (it crashed, or the system killed it
// for its memory) leaves the view without a page, and the view notices only
// a moment later: a reload sent in between, by a show request, loads
// nothing. When the view notices, the page is loaded as new, which starts
// another web process; once per show request, so that a page that makes
// every web process fail cannot keep starting them.
void reloadAfterWebProcessEnded(WebKitWebView* webView, WebKitWebProcessTerminationReason reason, gpointer)
{
    // Closing the window ends it on purpose, and forgets the page itself.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    const std::string url = g_lastNavigation.url;
    g_lastNavigation = {};
    if (!g_mayLoadAgainAfterEnd || url.empty())
        return;
    loadAgain(webView, url);
    g_mayLoadAgainAfterEnd = false;
}

// The widget is destroyed only after another client has destroyed its X
// window (see WebKitGtkDestroyedWindows.h), by GTK or by the next show
// request, which then makes a new one.
void forgetDestroyedWindow(GtkWidget*, gpointer)
{
    g_window = nullptr;
    g_webview = nullptr;
    g_lastNavigation = {};
}

// Attaches `function` to GTK's context as a one-shot source. g_main_context_invoke
// would not do: it runs the function at once on the calling thread whenever
// that thread can take the default context, as it can before gtk_main runs.
void queueOnUiThread(GSourceFunc function, gpointer data, GDestroyNotify destroy)
{
    g_idle_add_full(G_PRIORITY_DEFAULT, function, data, destroy);
}

// The web view is the window's only child, so it is given the whole client
// area and follows it as the window is resized.
void makeWindow()
{
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, windowTitle);
    gtk_window_set_default_size(window, windowWidth, windowHeight);
    g_signal_connect(window, "delete-event", G_CALLBACK(hideInsteadOfClosing), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(forgetDestroyedWindow), nullptr);
    kastorel::webview::tolerateDestructionElsewhere(GTK_WIDGET(window));
    kastorel::webview::giveWindowItsLook(window);

    g_webview = kastorel::webview::makeTimelineWebView();
    g_signal_connect(g_webview, "web-process-terminated", G_CALLBACK(reloadAfterWebProcessEnded), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_webview));
    g_window = window;
}

// Used only on the UI thread. The display GTK was started on, to connect to
// again once another client has ended GTK's connection.
std::string& g_displayName = *new std::string; // never destroyed, as above
bool g_connectionLost = false;

// The window and its web view go with the connection. The display stays GTK's
// default until the next opening connects anew.
void letGoOfLostConnection()
{
    if (g_window != nullptr)
        gtk_widget_destroy(GTK_WIDGET(g_window));
    kastorel::webview::forgetConnection();
    g_connectionLost = true;
}

void watchConnection(GdkDisplay* display)
{
    kastorel::webview::surviveLostConnection(display, letGoOfLostConnection);
}

// After the connection was lost, a new one is made GTK's default, so that the
// next window is made on it. False while the display cannot be reached.
bool connected()
{
    if (!g_connectionLost && !kastorel::webview::letGoIfLost(gdk_display_get_default()))
        return true;
    GdkDisplay* display = gdk_display_open(g_displayName.c_str());
    if (display == nullptr)
        return false;
    gdk_display_manager_set_default_display(gdk_display_manager_get(), display);
    watchConnection(display);
    g_connectionLost = false;
    return true;
}

// Shows the window, making it first when there is none, and loads the URL.
// A window that another client destroyed can never show again, and GTK may
// not have noticed yet: it is let go, and a new one made.
void showAndNavigateNow()
{
    if (!connected())
        return;
    if (g_window != nullptr && kastorel::webview::destroyedElsewhere(GTK_WIDGET(g_window)))
        gtk_widget_destroy(GTK_WIDGET(g_window));
    if (g_window == nullptr) {
        makeWindow();
        gtk_widget_show_all(GTK_WIDGET(g_window));
    } else {
        gtk_widget_show(GTK_WIDGET(g_window));
    }
    gtk_window_present(g_window);
    doNavigate();
}

gboolean showAndNavigate(gpointer)
{
    showAndNavigateNow();
    return G_SOURCE_REMOVE;
}

void* uiThreadProc(void*)
{
    pthread_setname_np(pthread_self(), uiThreadName);
    // GTK would switch the whole process to the user's locale from this
    // thread, while other threads format and parse numbers.
    gtk_disable_setlocale();
    // Without a display the thread ends here, and the next call starts another.
    if (!gtk_init_check(nullptr, nullptr))
        return nullptr;
    g_displayName = gdk_display_get_name(gdk_display_get_default());
    watchConnection(gdk_display_get_default());

    showAndNavigateNow();
    g_windowMade.store(true);
    gtk_main();
    return nullptr;
}

// A UI thread ends only when GTK could not start; it is then joined and
// forgotten, so that it can be started again.
bool uiThreadIsRunning()
{
    if (!g_thread)
        return false;
    if (pthread_tryjoin_np(*g_thread, nullptr) != 0)
        return true;
    g_thread.reset();
    return false;
}

void startUiThread()
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, uiThreadProc, nullptr) == 0)
        g_thread = thread;
}

} // namespace

extern "C" void ks_webview_open(const uint16_t*, const uint16_t* urlUtf16)
{
    setUrl(copyUntilNul(urlUtf16));
    if (!uiThreadIsRunning()) {
        startUiThread();
        return;
    }
    // Before the first window exists there is nothing to show: its first
    // navigation reads the URL stored above.
    if (g_windowMade.load())
        queueOnUiThread(showAndNavigate, nullptr, nullptr);
}

namespace kastorel::webview {

void runOnUiThread(std::function<void(WebKitWebView*)> task)
{
    using Task = std::function<void(WebKitWebView*)>;
    queueOnUiThread(
        [](gpointer data) {
            (*static_cast<Task*>(data))(g_webview);
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

std::optional<unsigned long> uiThread()
{
    if (!g_thread)
        return std::nullopt;
    return static_cast<unsigned long>(*g_thread);
}

bool waitForUiThreadToEnd(std::chrono::milliseconds timeout)
{
    if (!g_thread)
        return false;
    timespec deadline {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    auto total = std::chrono::nanoseconds(deadline.tv_nsec) + timeout;
    deadline.tv_sec += std::chrono::duration_cast<std::chrono::seconds>(total).count();
    deadline.tv_nsec = (total % std::chrono::seconds(1)).count();
    if (pthread_timedjoin_np(*g_thread, nullptr, &deadline) != 0)
        return false;
    g_thread.reset();
    return true;
}

} // namespace kastorel::webview
