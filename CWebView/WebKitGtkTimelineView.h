// How the timeline window's web view is made: in one web context for the
// whole process, whose web processes release memory under WebKit's memory
// pressure settings, drawn without GPU compositing, on the page's own
// background, with a context menu of what works on the page.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace kastorel::webview {

// On the UI thread: a new web view, floating, for the window to take.
WebKitWebView* makeTimelineWebView();

// Before the first web view is made: the web views and their web processes
// keep WebKit's defaults for memory and drawing instead, so that a
// measurement can compare the two.
void useWebKitDefaultsForMemory();

} // namespace kastorel::webview
