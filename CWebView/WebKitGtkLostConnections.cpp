// A broken connection has no per-display hook that runs before the
// process-wide handler, so that handler is replaced with ours, which takes
// the failures of GTK's connections and passes every other connection's on
// to the handler installed before it (GDK's, or the capture's). GDK installs
// its handler again whenever it opens a display, so ours goes back on top
// after each.
//
// A lost display is never closed: WebKit keeps GDK's objects of the display
// it started on (its monitors) and asks them about the screen for every new
// page, and a closed display's objects crash when asked. A dead connection
// answers them at once with nothing. Its socket alone goes: GDK goes on
// polling it, and a socket the server closed is always ready, so it would
// wake GTK's main loop without end.
#include "WebKitGtkLostConnections.h"

#include <gdk/gdkx.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace kastorel::webview {

namespace {

// Written on the UI thread; read by the handler, on whichever thread met
// the failure.
std::atomic<void (*)()> g_whenLost { nullptr };
std::atomic<XIOErrorHandler> g_previous { nullptr };
// Every display being watched, lost or not: a lost one may report itself
// again, and is never freed, so its address stays its own.
struct Watched {
    Display* display;
    bool lost;
    bool letGo;
};
std::mutex& g_displaysMutex = *new std::mutex;
std::vector<Watched>& g_watched = *new std::vector<Watched>;

// In place of the lost connection's socket, under the same number: an
// event counter that nothing ever counts up, so it is never ready.
void quieten(Display* display)
{
    const int quiet = eventfd(0, EFD_CLOEXEC);
    if (quiet < 0)
        return;
    dup3(quiet, ConnectionNumber(display), O_CLOEXEC);
    close(quiet);
}

// Once per lost display, whichever comes first: the source the handler
// queued, or an opening that found the connection dead.
void letGoOnce(Display* display)
{
    {
        std::lock_guard lock(g_displaysMutex);
        bool due = false;
        for (Watched& watched : g_watched) {
            if (watched.display == display && watched.lost && !watched.letGo) {
                watched.letGo = true;
                due = true;
            }
        }
        if (!due)
            return;
    }
    quieten(display);
    if (auto whenLost = g_whenLost.load())
        whenLost();
}

gboolean letGo(gpointer data)
{
    letGoOnce(static_cast<Display*>(data));
    return G_SOURCE_REMOVE;
}

// Xlib's exit after the handler returns. Before it, Xlib locks the display
// for the failing thread alone, so that no other thread touches it while the
// process ends; the process goes on, so the lock is given back. Returning
// leaves the connection marked dead: later requests on it fail at once.
void stayAlive(Display* display, void*)
{
    XUnlockDisplay(display);
}

int onIOError(Display* display)
{
    {
        std::lock_guard lock(g_displaysMutex);
        for (Watched& watched : g_watched) {
            if (watched.display != display)
                continue;
            if (!watched.lost)
                g_idle_add(letGo, display);
            watched.lost = true;
            return 0;
        }
    }
    XIOErrorHandler previous = g_previous.load();
    return previous != nullptr ? previous(display) : 0;
}

} // namespace

void surviveLostConnection(GdkDisplay* display, void (*whenLost)())
{
    if (!GDK_IS_X11_DISPLAY(display))
        return;
    Display* xDisplay = GDK_DISPLAY_XDISPLAY(display);
    g_whenLost.store(whenLost);
    XSetIOErrorExitHandler(xDisplay, &stayAlive, nullptr);
    {
        std::lock_guard lock(g_displaysMutex);
        g_watched.push_back({ xDisplay, false, false });
    }
    XIOErrorHandler current = XSetIOErrorHandler(&onIOError);
    if (current != &onIOError)
        g_previous.store(current);
}

} // namespace kastorel::webview

namespace kastorel::webview {

bool letGoIfLost(GdkDisplay* display)
{
    if (!GDK_IS_X11_DISPLAY(display))
        return false;
    Display* xDisplay = GDK_DISPLAY_XDISPLAY(display);
    // A connection the server has closed fails here, which reports it.
    XSync(xDisplay, False);
    bool lost = false;
    {
        std::lock_guard lock(g_displaysMutex);
        for (const Watched& watched : g_watched)
            lost = lost || (watched.display == xDisplay && watched.lost);
    }
    if (lost)
        letGoOnce(xDisplay);
    return lost;
}

} // namespace kastorel::webview
