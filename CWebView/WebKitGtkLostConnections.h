// Another client can end GTK's whole X connection (xkill on the timeline
// window makes the server close it). Xlib then calls the process-wide
// handler for a broken connection, and GDK's own ends the process: the
// capture running beside the window would stop with it. The connection is
// let go instead, and the window made anew on a new connection at the next
// opening.
#pragma once

typedef struct _GdkDisplay GdkDisplay;

namespace kastorel::webview {

// On the UI thread, for each display GTK opened for the window: when its
// connection breaks, Xlib returns instead of ending the process, and
// `whenLost` is queued on GTK's context, to let go of the display there.
void surviveLostConnection(GdkDisplay* display, void (*whenLost)());

// On the UI thread: whether the display's connection is lost, asking the
// server, since GTK may not have read the end of it yet. A lost one is let
// go at once (`whenLost` runs now), not later.
bool letGoIfLost(GdkDisplay* display);

} // namespace kastorel::webview
