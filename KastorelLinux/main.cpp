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
        engine->settings(), [] { kastorel::openTimeline(*engine); }, kastorel::quitProcess);
    kastorel::LinuxTray tray(menu);
    tray.run();
    return 0;
}
