// What the WebKitGTK window exposes to its own test helpers
// (WebKitGtkWebViewTesting.cpp) besides ks_webview_open. Nothing else uses
// these: the window is driven through ks_webview_open alone.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

typedef struct _WebKitWebView WebKitWebView;

namespace kastorel::webview {

// Queues `task` on the UI thread behind every request queued before it. The
// task receives the web view, or null while none exists.
void runOnUiThread(std::function<void(WebKitWebView*)> task);

// On the thread that calls ks_webview_open: the UI thread's handle, while
// one was started and not found ended.
std::optional<unsigned long> uiThread();

// On the thread that calls ks_webview_open: waits until a UI thread that
// could not start GTK has ended, and forgets it. False when no thread was
// started or it still runs at the deadline.
bool waitForUiThreadToEnd(std::chrono::milliseconds timeout);

} // namespace kastorel::webview
