// A protocol error on one of our connections is caught on that connection
// itself: every error code goes through a conversion hook of the display's
// own, which records the error and drops it, so it never reaches the
// process-wide error handler. That handler is not ours to rely on: GTK
// installs its own when the timeline window starts on its thread, and swaps
// it around its error traps; it would take (and ignore) our errors while our
// caller went on as if the failed request had succeeded.
//
// A broken connection has no per-display hook that runs before the
// process-wide handler, so that one handler is installed process-wide. It
// finds the connection a failure belongs to in a per-thread list (every
// connection of ours is used by the one thread that opened it) and passes
// other connections' failures on to the handler installed before it.
#include "Capture/X11Connection.h"

#include <mutex>

// The header of Xlib's hooks; it also defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace kastorel {

namespace {

thread_local X11Connection* t_innermost = nullptr;

XIOErrorHandler g_previousIOErrorHandler = nullptr;

// Error codes are one byte on the wire; 0 is no error.
constexpr int kFirstErrorCode = 1;
constexpr int kLastErrorCode = 255;

// The exit that Xlib makes after a broken connection's handler returns.
// Returning instead leaves the connection marked dead: later requests on it
// fail at once, and closing it only frees memory.
void stayAliveAfterIOError(Display*, void*)
{
}

} // namespace

struct X11ConnectionHooks {
    static Bool onError(Display* display, XErrorEvent*, xError*)
    {
        if (auto* connection = X11Connection::owning(display))
            connection->m_error = true;
        // False: the error is taken here and goes no further.
        return False;
    }

    static int onIOError(Display* display)
    {
        if (auto* connection = X11Connection::owning(display)) {
            connection->m_broken = true;
            return 0;
        }
        return g_previousIOErrorHandler ? g_previousIOErrorHandler(display) : 0;
    }
};

X11Connection* X11Connection::owning(Display* display)
{
    for (auto* connection = t_innermost; connection; connection = connection->m_enclosing) {
        if (connection->m_display == display)
            return connection;
    }
    return nullptr;
}

X11Connection::X11Connection(const std::optional<std::string>& displayName)
{
    // Once per process, before our first Xlib call.
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        XInitThreads();
        g_previousIOErrorHandler = XSetIOErrorHandler(&X11ConnectionHooks::onIOError);
    });

    m_enclosing = t_innermost;
    t_innermost = this;
    m_display = XOpenDisplay(displayName ? displayName->c_str() : nullptr);
    if (!m_display)
        return;
    for (int code = kFirstErrorCode; code <= kLastErrorCode; ++code)
        XESetWireToError(m_display, code, &X11ConnectionHooks::onError);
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
