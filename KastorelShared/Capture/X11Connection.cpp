// Xlib's error handlers are process-wide, but every connection of ours is
// used by the one thread that opened it, so the handlers find the connection
// an error belongs to in a per-thread list. Errors on connections that are
// not ours go on to whatever handler was installed before.
#include "Capture/X11Connection.h"

#include <mutex>

namespace kastorel {

namespace {

thread_local X11Connection* t_innermost = nullptr;

XErrorHandler g_previousErrorHandler = nullptr;
XIOErrorHandler g_previousIOErrorHandler = nullptr;

// The exit that Xlib makes after a broken connection's handler returns.
// Returning instead leaves the connection marked dead: later requests on it
// fail at once, and closing it only frees memory.
void stayAliveAfterIOError(Display*, void*)
{
}

} // namespace

X11Connection* X11Connection::owning(Display* display)
{
    for (auto* connection = t_innermost; connection; connection = connection->m_enclosing) {
        if (connection->m_display == display)
            return connection;
    }
    return nullptr;
}

int X11Connection::onError(Display* display, XErrorEvent* event)
{
    if (auto* connection = owning(display)) {
        connection->m_error = true;
        return 0;
    }
    return g_previousErrorHandler ? g_previousErrorHandler(display, event) : 0;
}

int X11Connection::onIOError(Display* display)
{
    if (auto* connection = owning(display)) {
        connection->m_broken = true;
        return 0;
    }
    return g_previousIOErrorHandler ? g_previousIOErrorHandler(display) : 0;
}

X11Connection::X11Connection(const std::optional<std::string>& displayName)
{
    // Once per process, before our first Xlib call.
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        XInitThreads();
        g_previousErrorHandler = XSetErrorHandler(&X11Connection::onError);
        g_previousIOErrorHandler = XSetIOErrorHandler(&X11Connection::onIOError);
    });

    m_enclosing = t_innermost;
    t_innermost = this;
    m_display = XOpenDisplay(displayName ? displayName->c_str() : nullptr);
    if (m_display)
        XSetIOErrorExitHandler(m_display, &stayAliveAfterIOError, nullptr);
}

X11Connection::~X11Connection()
{
    if (m_display)
        XCloseDisplay(m_display);
    t_innermost = m_enclosing;
}

bool X11Connection::takeError()
{
    const bool had = m_error;
    m_error = false;
    return had;
}

bool X11Connection::roundTripSucceeded()
{
    if (!m_broken)
        XSync(m_display, False);
    return !takeError() && !m_broken;
}

} // namespace kastorel
