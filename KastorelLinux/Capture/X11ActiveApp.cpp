// The foreground probe on X11. The window manager names the active window
// on the root window; the X-Resource extension tells which client made it
// and that client's process id, as the server itself saw it on the local
// socket. _NET_WM_PID, which any client may write or leave out, is read
// only where the server has no X-Resource.
#include "Capture/X11ActiveApp.h"

#include "Capture/X11Connection.h"
#include "Platform/ForegroundExecutable.h"
#include "Platform/ProcessExecutable.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

#include <unistd.h>

#include <memory>
#include <utility>

namespace kastorel {

namespace {

struct XFreeDeleter {
    void operator()(unsigned char* data) const { XFree(data); }
};

// The first 32-bit item of a window property of the given type.
std::optional<unsigned long> readCardinalProperty(X11Connection& connection, Window window, const char* name, Atom type)
{
    Display* display = connection.display();
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return std::nullopt;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType,
        &actualFormat, &count, &remaining, &raw);
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (status != Success || !connection.roundTripSucceeded() || !data || actualType != type
        || actualFormat != 32 || count < 1)
        return std::nullopt;
    // Xlib hands out 32-bit items as longs.
    return reinterpret_cast<const unsigned long*>(data.get())[0];
}

bool hasClientIds(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XResQueryExtension(display, &eventBase, &errorBase) && XResQueryVersion(display, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 2));
}

std::optional<pid_t> ownerFromClientIds(X11Connection& connection, Window window)
{
    XResClientIdSpec spec { window, XRES_CLIENT_ID_PID_MASK };
    long count = 0;
    XResClientIdValue* ids = nullptr;
    const Status status = XResQueryClientIds(connection.display(), 1, &spec, &count, &ids);
    const bool answered = connection.roundTripSucceeded() && status == Success;
    std::optional<pid_t> owner;
    for (long i = 0; answered && i < count && !owner; ++i) {
        if (const pid_t pid = XResGetClientPid(&ids[i]); pid > 0)
            owner = pid;
    }
    if (ids)
        XResClientIdsDestroy(count, ids);
    return owner;
}

// A window id outlives its window in the property, and the server hands the
// id range of a client that left to the next one that connects: only a
// window that still exists has a meaningful owner.
bool exists(X11Connection& connection, Window window)
{
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(connection.display(), window, &attributes);
    return connection.roundTripSucceeded() && status != 0;
}

std::optional<pid_t> ownerOf(X11Connection& connection, Window window)
{
    if (!exists(connection, window))
        return std::nullopt;
    if (hasClientIds(connection.display()))
        return ownerFromClientIds(connection, window);
    const auto pid = readCardinalProperty(connection, window, "_NET_WM_PID", XA_CARDINAL);
    if (!pid || *pid == 0 || *pid > 0x7fffffffUL)
        return std::nullopt;
    return pid_t(*pid);
}

} // namespace

std::optional<std::string> x11ForegroundExecutablePath(const std::optional<std::string>& displayName)
{
    X11Connection connection(displayName);
    if (!connection.isOpen())
        return std::nullopt;
    const auto window = readCardinalProperty(connection, connection.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!window || *window == 0)
        return std::nullopt;
    const auto owner = ownerOf(connection, Window(*window));
    if (!owner)
        return std::nullopt;
    return executableOfProcess(*owner);
}

std::optional<ExecutablePath> foregroundExecutablePath()
{
    if (auto path = x11ForegroundExecutablePath())
        return ExecutablePath(std::move(*path));
    return std::nullopt;
}

} // namespace kastorel
