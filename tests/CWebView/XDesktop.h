// The tests' own connection to the X server: finds the timeline window,
// waits on X events for it to change, and does to it what a window manager
// or the user would (close, resize, cover it with another window).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace kastorel::testing {

// An X window id; Xlib itself stays out of the tests, whose names it would clash with.
using Window = unsigned long;

struct TopLevelWindow {
    Window id = 0;
    std::string title;
    bool mapped = false;
    int width = 0;
    int height = 0;
    bool topmost = false; // above every other mapped top-level window
};

// One of the pictures a window offers as its icon (_NET_WM_ICON).
struct WindowIcon {
    int width = 0;
    int height = 0;
    // Row by row, each pixel as 0xAARRGGBB.
    std::vector<std::uint32_t> argb;
};

class XDesktop {
public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // The top-level window with this title as it is now, if there is one.
    std::optional<TopLevelWindow> find(const std::string& title);

    // Waits on the server's events until the window titled `title` exists and
    // meets `condition`; returns it then, or nothing at the deadline.
    std::optional<TopLevelWindow> waitFor(const std::string& title,
        const std::function<bool(const TopLevelWindow&)>& condition, std::chrono::milliseconds timeout);
    // Waits the same way until no window titled `title` exists; false at the deadline.
    bool waitForNone(const std::string& title, std::chrono::milliseconds timeout);

    // While the server is grabbed it serves this connection only, so no
    // other client can open a window.
    void grabServer();
    void ungrabServer();

    void requestClose(Window window);
    // Destroys the window from this connection, as another client (xkill's
    // or a window manager's) can, without asking its owner.
    void destroy(Window window);
    // Ends the connection of the client that made the window, as xkill does:
    // the server closes it and destroys everything it made.
    void killOwner(Window window);
    void resize(Window window, int width, int height);
    // Maps a plain window of our own above every other one.
    void mapCoveringWindow();

    // The icons the window offers to taskbars and window switchers.
    std::vector<WindowIcon> icons(Window window);
    // The colour the window shows at (x, y) of its own, as 0xRRGGBB; nothing
    // when it cannot be read (the window is not shown).
    std::optional<std::uint32_t> pixel(Window window, int x, int y);

private:
    // Reads the server's events until `done` holds; false at the deadline.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    _XDisplay* m_display = nullptr;
    Window m_cover = 0;
};

} // namespace kastorel::testing
