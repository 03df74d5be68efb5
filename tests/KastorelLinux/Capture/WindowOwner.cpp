// Makes one unmapped window on $DISPLAY, prints its id, and keeps it until
// its standard input ends. With an argument, it writes that number into the
// window's _NET_WM_PID, whether or not it is its own process id.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    if (argc > 1) {
        const long claimedPid = std::strtol(argv[1], nullptr, 10);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
            PropModeReplace, reinterpret_cast<const unsigned char*>(&claimedPid), 1);
    }
    XSync(display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) { }
    XCloseDisplay(display);
    return 0;
}
