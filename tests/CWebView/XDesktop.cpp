// Window lookups over the root window's children (there is no window manager
// under the test server, so top-level windows are its direct children) and
// waits on the root's substructure events.
#include <X11/Xlib.h>

#include "XDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <stdexcept>
#include <vector>

namespace kastorel::testing {

namespace {

std::string windowTitle(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::string title;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count, &remaining, &data)
            == Success
        && data != nullptr && format == 8)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return title;
}

} // namespace

XDesktop::XDesktop()
{
    XInitThreads();
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr)
        throw std::runtime_error("no X display");
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XSync(m_display, False);
}

XDesktop::~XDesktop()
{
    XCloseDisplay(m_display);
}

std::optional<TopLevelWindow> XDesktop::find(const std::string& title)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count) == 0)
        return std::nullopt;
    std::vector<Window> stack(children, children + count);
    if (children != nullptr)
        XFree(children);

    // XQueryTree lists the children from the bottom of the stack to its top.
    std::optional<TopLevelWindow> found;
    for (Window window : stack) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, window, &attributes) == 0)
            continue;
        bool mapped = attributes.map_state == IsViewable;
        if (found && mapped)
            found->topmost = false;
        if (!found && windowTitle(m_display, window) == title)
            found = TopLevelWindow { window, title, mapped, attributes.width, attributes.height, mapped };
    }
    return found;
}

std::optional<TopLevelWindow> XDesktop::waitFor(const std::string& title,
    const std::function<bool(const TopLevelWindow&)>& condition, std::chrono::milliseconds timeout)
{
    std::optional<TopLevelWindow> found;
    waitUntil([&] { return (found = find(title)) && condition(*found); }, timeout);
    return found && condition(*found) ? found : std::nullopt;
}

bool XDesktop::waitForNone(const std::string& title, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return !find(title); }, timeout);
}

bool XDesktop::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done())
            return true;
        // Events that Xlib queued while answering the lookup are news too.
        if (XQLength(m_display) == 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd connection { ConnectionNumber(m_display), POLLIN, 0 };
            if (left.count() <= 0 || poll(&connection, 1, static_cast<int>(left.count())) <= 0)
                return false;
        }
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }
}

void XDesktop::grabServer()
{
    XGrabServer(m_display);
    XSync(m_display, False);
}

void XDesktop::ungrabServer()
{
    XUngrabServer(m_display);
    XSync(m_display, False);
}

void XDesktop::requestClose(Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XSync(m_display, False);
}

void XDesktop::destroy(Window window)
{
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
}

void XDesktop::killOwner(Window window)
{
    XKillClient(m_display, window);
    XSync(m_display, False);
}

void XDesktop::resize(Window window, int width, int height)
{
    XResizeWindow(m_display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(m_display, False);
}

void XDesktop::mapCoveringWindow()
{
    if (m_cover == 0) {
        m_cover = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 200, 0, 0, 0);
        XStoreName(m_display, m_cover, "cover");
    }
    XMapRaised(m_display, m_cover);
    XSync(m_display, False);
}

} // namespace kastorel::testing

namespace kastorel::testing {

std::vector<WindowIcon> XDesktop::icons(Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<WindowIcon> icons;
    const Atom netWmIcon = XInternAtom(m_display, "_NET_WM_ICON", False);
    if (XGetWindowProperty(m_display, window, netWmIcon, 0, 1 << 22, False, XA_CARDINAL, &type, &format, &count,
            &remaining, &data)
            == Success
        && data != nullptr && format == 32) {
        // Format 32 comes as longs: width, height, then the pixels, again and again.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long at = 0; at + 2 <= count;) {
            WindowIcon icon { static_cast<int>(values[at]), static_cast<int>(values[at + 1]), {} };
            at += 2;
            const unsigned long pixels = static_cast<unsigned long>(icon.width) * icon.height;
            if (at + pixels > count)
                break;
            for (unsigned long i = 0; i < pixels; ++i)
                icon.argb.push_back(static_cast<std::uint32_t>(values[at + i]));
            at += pixels;
            icons.push_back(std::move(icon));
        }
    }
    if (data != nullptr)
        XFree(data);
    return icons;
}

std::optional<std::uint32_t> XDesktop::pixel(Window window, int x, int y)
{
    // Reading an unshown window is an X error, which would end the test.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(m_display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<std::uint32_t>(value & 0xFFFFFF);
}

} // namespace kastorel::testing
