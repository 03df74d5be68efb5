// The errors are caught on GDK's connection alone, by the connection's own
// conversion hooks, which run before any process-wide error handler. While
// our window lives they pass every error on to the hook that was there
// before, and so to GDK. Once an error says the window is gone, every error
// is dropped: what GTK and WebKit were doing with the window fails in a
// cascade (a picture for a pixmap for the window, say), naming resources
// other than the window. When GTK has destroyed its side of the window, one
// round trip brings in the errors of everything sent so far, and errors go
// to GDK again.
#include "WebKitGtkDestroyedWindows.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <array>

// The header of Xlib's hooks; it also defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace kastorel::webview {

namespace {

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);

// Error codes are one byte on the wire; 0 is no error.
constexpr int firstErrorCode = 1;
constexpr int lastErrorCode = 255;

// Used on the UI thread only: GDK's connection is read nowhere else, so its
// hooks run there too.
Display* g_hookedDisplay = nullptr;
std::array<WireToError, lastErrorCode + 1>& g_previousHooks = *new std::array<WireToError, lastErrorCode + 1> {};
XID g_window = None;
bool g_windowGone = false;

Bool dropErrorsOnceTheWindowIsGone(Display* display, XErrorEvent* error, xError* wire)
{
    const bool namesTheWindow = error->resourceid == g_window && g_window != None;
    if (namesTheWindow && (error->error_code == BadWindow || error->error_code == BadDrawable))
        g_windowGone = true;
    if (g_windowGone)
        return False;
    WireToError previous = g_previousHooks[error->error_code];
    return previous != nullptr ? previous(display, error, wire) : True;
}

void hook(Display* display)
{
    if (g_hookedDisplay == display)
        return;
    g_hookedDisplay = display;
    for (int code = firstErrorCode; code <= lastErrorCode; ++code)
        g_previousHooks[code] = XESetWireToError(display, code, dropErrorsOnceTheWindowIsGone);
}

void rememberRealizedWindow(GtkWidget* toplevel, gpointer)
{
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window))
        return;
    hook(GDK_WINDOW_XDISPLAY(window));
    g_window = GDK_WINDOW_XID(window);
    g_windowGone = false;
}

// After GTK's own unrealize: nothing of ours is sent to the window any more.
void forgetUnrealizedWindow(GtkWidget*, gpointer)
{
    if (g_hookedDisplay == nullptr || g_window == None)
        return;
    XSync(g_hookedDisplay, False);
    g_window = None;
    g_windowGone = false;
}

} // namespace

void tolerateDestructionElsewhere(GtkWidget* toplevel)
{
    g_signal_connect_after(toplevel, "realize", G_CALLBACK(rememberRealizedWindow), nullptr);
    g_signal_connect_after(toplevel, "unrealize", G_CALLBACK(forgetUnrealizedWindow), nullptr);
}

void forgetConnection()
{
    g_hookedDisplay = nullptr;
    g_window = None;
    g_windowGone = false;
}

bool destroyedElsewhere(GtkWidget* toplevel)
{
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (window == nullptr)
        return false;
    if (gdk_window_is_destroyed(window))
        return true;
    if (!GDK_IS_X11_WINDOW(window))
        return false;
    // The error that a missing window gives is dropped above; the failed
    // request still reports itself.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes) != 0)
        return false;
    g_windowGone = true;
    return true;
}

} // namespace kastorel::webview
