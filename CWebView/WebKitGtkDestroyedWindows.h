// Any X client may destroy any window, the timeline window too (a script, a
// misbehaving window manager). Until GTK has read the server's notice of it,
// GTK and WebKit go on drawing into the window and asking the server about
// it, and GDK ends the whole process at the first error it was not told to
// expect. Those errors are dropped instead, and the window is let go: GTK
// destroys the widget when it reads the notice, or the next opening does,
// and makes a new window.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace kastorel::webview {

// On the UI thread, for the top-level window being made (one at a time):
// from the first error that says its X window is gone until GTK has let go
// of that window, no X error reaches GDK. Does nothing off X11.
void tolerateDestructionElsewhere(GtkWidget* toplevel);

// On the UI thread, once GTK's connection is gone: the next window's
// connection, a new one, is hooked anew.
void forgetConnection();

// On the UI thread: whether the top-level window's X window is gone. GTK may
// not have read the server's notice yet, so the server is asked.
bool destroyedElsewhere(GtkWidget* toplevel);

} // namespace kastorel::webview
