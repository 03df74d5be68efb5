// The memory settings come from measuring the timeline of 100 full-screen
// captures (bench/webview): each thumbnail holds its whole decoded frame,
// about 8 MB. Drawn with GPU compositing the web process held about 660 MB
// once the page showed and 940 MB after every row was scrolled into view,
// and used 40% of a processor core while the page sat still (a software
// renderer, as on machines without a usable GPU); drawn without it, about
// 270 and 330 MB, 2% idle, and scrolling as smooth. WebKit's memory
// pressure handling, checked every 5 s against a 300 MB limit, then gives
// back decoded pictures that are out of view: about 250 and 300 MB.
#include "WebKitGtkTimelineView.h"

#include "WebKitGtkContextMenu.h"
#include "WebKitGtkWindowLook.h"

#include <webkit2/webkit2.h>

#include <atomic>

namespace kastorel::webview {

namespace {

constexpr guint kMemoryLimitMegabytes = 300;
constexpr double kMemoryCheckSeconds = 5;

std::atomic<bool> g_webKitDefaultsForMemory { false };

WebKitWebContext* makeWebContext()
{
    if (g_webKitDefaultsForMemory.load())
        return webkit_web_context_new();
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, kMemoryLimitMegabytes);
    webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryCheckSeconds);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    return context;
}

// The settings of a web context are fixed when it is made; every web view of
// the window, also one made anew after its window was destroyed, shares it.
WebKitWebContext* timelineWebContext()
{
    static WebKitWebContext* const context = makeWebContext(); // kept until the process ends
    return context;
}

gboolean showOnlyWhatWorks(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    // Returning true shows no menu, rather than an empty one.
    return keepWhatWorksOnTheTimeline(menu) ? FALSE : TRUE;
}

} // namespace

WebKitWebView* makeTimelineWebView()
{
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(timelineWebContext()));
    if (!g_webKitDefaultsForMemory.load()) {
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(view), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // Until the page draws, and whenever there is none, the view shows this
    // colour instead of white.
    const GdkRGBA background = pageBackground();
    webkit_web_view_set_background_color(view, &background);
    g_signal_connect(view, "context-menu", G_CALLBACK(showOnlyWhatWorks), nullptr);
    return view;
}

void useWebKitDefaultsForMemory()
{
    g_webKitDefaultsForMemory.store(true);
}

} // namespace kastorel::webview
