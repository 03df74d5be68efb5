// One short-lived connection to the X server, made so that nothing the
// server does can end the process. Xlib's default handlers exit on a
// protocol error (BadMatch from a copy of a rectangle that has just left the
// screen, say) and on a broken connection (the server went away); on a
// connection of this kind both become a failed step that the caller sees.
//
// Each call of the capturer and of the foreground probe opens its own
// connection and closes it before returning. A connection costs a fraction
// of a millisecond on the local socket, and nothing is shared between
// threads or outlives a server restart: no lock, no stale handle, no
// reconnection logic.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace kastorel {

class X11Connection {
public:
    // No name: the display named by $DISPLAY.
    explicit X11Connection(const std::optional<std::string>& displayName);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // False when the display could not be opened.
    bool isOpen() const { return m_display != nullptr; }
    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }

    // Waits until the server has handled every request sent so far. True
    // when none of them failed since the last check and the connection
    // holds; clears the recorded failure.
    bool roundTripSucceeded();
    // Whether a protocol error arrived since the last check; clears it.
    bool takeError();
    bool isBroken() const { return m_broken; }

private:
    // Xlib's hooks for a failed request and a broken connection.
    friend struct X11ConnectionHooks;
    static X11Connection* owning(Display*);

    Display* m_display = nullptr;
    X11Connection* m_enclosing = nullptr;
    bool m_error = false;
    bool m_broken = false;
};

} // namespace kastorel
