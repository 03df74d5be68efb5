// Kastorel's entry point on Linux: the engine and its capture loop first,
// then the notification-area icon, whose loop runs on this thread until the
// process ends (from the menu's Quit, or from outside).
#include "Engine.h"
#include "Tray/LinuxTray.h"
#include "QuitProcess.h"
#include "TimelineOpening.h"
#include "TrayMenu.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>

namespace {

// Lives until the process ends; the menu's commands reach it from here.
std::unique_ptr<kastorel::Engine> engine;

} // namespace

int main()
{
    // The capture loop and the timeline window each talk to the X server
    // from a thread of their own.
    XInitThreads();

    try {
        engine = std::make_unique<kastorel::Engine>();
    } catch (const kastorel::EngineStartError& error) {
        std::fprintf(stderr, "kastorel: no capture store can be opened: %s\n", error.what());
        return 1;
    }

    auto menu = std::make_shared<kastorel::TrayMenu>(
        engine->settings(), [] { kastorel::openTimeline(*engine); }, kastorel::quitProcess,
        [] { engine->scheduler()->intervalChanged(); });
    kastorel::LinuxTray tray(menu);
    if (!tray.run()) {
        // Without the icon nothing can reach the program, not even to quit
        // it: end now, as Quit does, rather than capture on unseen and
        // unstoppable. The capture loop is still running, so the process
        // ends without unwinding, and a tick in flight ends with it.
        std::fprintf(stderr, "kastorel: ending, the notification-area icon cannot be shown: %s\n",
            tray.failure().c_str());
        kastorel::quitProcess();
    }
    return 0;
}
