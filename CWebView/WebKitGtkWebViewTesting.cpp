// Test-only views into the WebKitGTK window (see cwebview_testing.h). The
// answers cross from the window's thread to the test's through promises and
// one watcher lock of their own, so the window's code stays lock-free but for
// its URL.
#include "cwebview_testing.h"
#include "WebKitGtkUiThread.h"
#include "WebKitGtkTimelineView.h"

#include <webkit2/webkit2.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace kastorel::webview_testing {

namespace {

// Runs `read` on the window's thread and waits for what it hands to the promise.
template<typename Value, typename Read>
std::optional<Value> askUiThread(std::chrono::milliseconds timeout, Read read)
{
    // The promise is shared with the queued task, so a task that runs after this wait has given up
    // still sets a live promise that nobody reads.
    auto answer = std::make_shared<std::promise<std::optional<Value>>>();
    auto future = answer->get_future();
    webview::runOnUiThread([answer, read](WebKitWebView* webView) {
        // While no window exists, before the first one or after another client destroyed it, the
        // answer is empty at once instead of at the deadline.
        if (webView == nullptr)
            answer->set_value(std::nullopt);
        else
            read(webView, answer);
    });
    // A timeout and a missing web view both return nullopt, so the caller cannot tell them apart.
    if (future.wait_for(timeout) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

using JsonAnswer = std::shared_ptr<std::promise<std::optional<std::string>>>;

void deliverScriptResult(GObject* source, GAsyncResult* result, gpointer data)
{
    // The callback owns the heap copy of the shared promise that evaluate made, and frees it on
    // the failing path and the succeeding path alike.
    std::unique_ptr<JsonAnswer> answer(static_cast<JsonAnswer*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value == nullptr) {
        g_printerr("The test's script failed: %s\n", error->message);
        g_clear_error(&error);
        (*answer)->set_value(std::nullopt);
        return;
    }
    // When jsc_value_to_json gives null, the answer is the text "undefined", so only a failed
    // script or a timeout leaves it empty.
    gchar* json = jsc_value_to_json(value, 0);
    (*answer)->set_value(json != nullptr ? std::optional<std::string>(json) : std::optional<std::string>("undefined"));
    g_free(json);
    g_object_unref(value);
}

} // namespace

std::optional<std::string> evaluate(const std::string& functionBody, std::chrono::milliseconds timeout)
{
    // The body runs as a function with no arguments, in the default world and with no source URI,
    // and -1 passes the body's length as nul-terminated.
    return askUiThread<std::string>(timeout, [functionBody](WebKitWebView* webView, JsonAnswer answer) {
        webkit_web_view_call_async_javascript_function(webView, functionBody.c_str(), -1, nullptr, nullptr, nullptr,
            nullptr, deliverScriptResult, new JsonAnswer(std::move(answer)));
    });
}

std::optional<Backgrounds> backgrounds(std::chrono::milliseconds timeout)
{
    return askUiThread<Backgrounds>(timeout, [](WebKitWebView* webView, auto answer) {
        auto text = [](const GdkRGBA& colour) {
            gchar* css = gdk_rgba_to_string(&colour);
            std::string copy = css;
            g_free(css);
            return copy;
        };
        GdkRGBA view {};
        webkit_web_view_get_background_color(webView, &view);
        // The window's colour comes from the toplevel's style context, which holds the CSS that
        // giveWindowItsLook added; it is given as empty text when that context reports none.
        GdkRGBA* window = nullptr;
        gtk_style_context_get(gtk_widget_get_style_context(gtk_widget_get_toplevel(GTK_WIDGET(webView))),
            GTK_STATE_FLAG_NORMAL, "background-color", &window, nullptr);
        Backgrounds colours { window != nullptr ? text(*window) : "", text(view) };
        if (window != nullptr)
            gdk_rgba_free(window);
        answer->set_value(colours);
    });
}

std::optional<std::vector<int>> contextMenuOffering(const std::vector<int>& actions, std::chrono::milliseconds timeout)
{
    return askUiThread<std::vector<int>>(timeout, [actions](WebKitWebView* webView, auto answer) {
        WebKitContextMenu* menu = webkit_context_menu_new();
        for (int action : actions) {
            // A NO_ACTION entry stands for a separator; every other number is taken as a stock
            // action.
            webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                    ? webkit_context_menu_item_new_separator()
                    : webkit_context_menu_item_new_from_stock_action(static_cast<WebKitContextMenuAction>(action)));
        }
        auto* hit = WEBKIT_HIT_TEST_RESULT(
            g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT, nullptr));
        GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
        gboolean handled = FALSE;
        // The signal is emitted as a right click on the document would emit it, so the view's own
        // handler filters the menu in place.
        g_signal_emit_by_name(webView, "context-menu", menu, click, hit, &handled);
        std::vector<int> left;
        // A handled signal means no menu would be shown at all, and that is reported as an empty
        // list.
        if (!handled) {
            for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next)
                left.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
        }
        gdk_event_free(click);
        g_object_unref(hit);
        g_object_unref(menu);
        answer->set_value(left);
    });
}

std::optional<bool> isLoading(std::chrono::milliseconds timeout)
{
    return askUiThread<bool>(timeout, [](WebKitWebView* webView, auto answer) {
        answer->set_value(webkit_web_view_is_loading(webView) != FALSE);
    });
}

// The watcher and the hook's user data share the record, so it stays alive until the queued
// removal of the hook has run.
struct LoadWatcher::Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> finished;
    // Used only on the window's thread.
    guint signal = 0;
    gulong hook = 0;
};

namespace {

// An emission hook sees the loads of every web view, also of one made after
// the watcher started (when the window was made anew).
gboolean recordFinishedLoad(GSignalInvocationHint*, guint count, const GValue* values, gpointer data)
{
    // values[0] is the emitting web view and values[1] is the load event. Returning TRUE keeps the
    // hook installed for later loads.
    if (count < 2 || g_value_get_enum(&values[1]) != WEBKIT_LOAD_FINISHED)
        return TRUE;
    auto& record = **static_cast<std::shared_ptr<LoadWatcher::Record>*>(data);
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(g_value_get_object(&values[0])));
    {
        std::lock_guard lock(record.mutex);
        record.finished.emplace_back(uri != nullptr ? uri : "");
    }
    record.changed.notify_all();
    return TRUE;
}

} // namespace

LoadWatcher::LoadWatcher()
    : m_record(std::make_shared<Record>())
{
    // The hook is installed by a queued task, so loads that finish before the task runs are not
    // seen. A watcher must be made before the action it waits on.
    webview::runOnUiThread([record = m_record](WebKitWebView*) {
        // The class makes the signal, and no web view may have made the
        // class yet. The reference is kept: a class of WebKit's lives as
        // long as the process does anyway.
        g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
        record->signal = g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW);
        // The hook's user data is a heap shared pointer, which the destroy notify deletes when the
        // hook is removed.
        record->hook = g_signal_add_emission_hook(record->signal, 0, recordFinishedLoad,
            new std::shared_ptr<Record>(record), [](gpointer data) { delete static_cast<std::shared_ptr<Record>*>(data); });
    });
}

LoadWatcher::~LoadWatcher()
{
    // This task is queued behind the task that installs the hook, so by the time it runs the hook
    // has been set.
    webview::runOnUiThread([record = m_record](WebKitWebView*) {
        if (record->hook != 0)
            g_signal_remove_emission_hook(record->signal, record->hook);
    });
}

std::vector<std::string> LoadWatcher::waitForLoads(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_record->mutex);
    // The result holds every load since the watcher started, and fewer than `count` at the
    // deadline. For example, with count 2 and one load finished by then, the result has one entry.
    m_record->changed.wait_for(lock, timeout, [&] { return m_record->finished.size() >= count; });
    return m_record->finished;
}

std::optional<unsigned long> windowThread()
{
    return webview::uiThread();
}

bool waitForFailedStart(std::chrono::milliseconds timeout)
{
    return webview::waitForUiThreadToEnd(timeout);
}

// This has effect only when called before the first web view is made.
void useWebKitDefaultsForMemory()
{
    webview::useWebKitDefaultsForMemory();
}

} // namespace kastorel::webview_testing
