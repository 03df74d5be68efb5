// Kastorel's entry point on Windows: the engine and its capture loop first,
// then the notification-area icon, whose message loop runs on this thread
// until the process ends (from the menu's Quit, or from outside).
#include "Engine.h"
#include "QuitProcess.h"
#include "Tray/WindowsTray.h"

#include <memory>

namespace {

// Both live until the process ends; the tray's commands reach the engine.
std::shared_ptr<kastorel::Engine> engine;
std::unique_ptr<kastorel::WindowsTray> tray;

} // namespace

int main()
{
    try {
        engine = std::make_shared<kastorel::Engine>();
    } catch (const kastorel::EngineStartError&) {
        // A windowed program has no console to write to: only the exit
        // status tells that no capture store could be opened.
        return 1;
    }

    tray = std::make_unique<kastorel::WindowsTray>(engine);
    tray->run();
    // No icon could be made, or the loop ended: the process ends at once
    // with status 0, as Quit ends it. The capture loop is still running, so
    // nothing may be unwound (returning from main would destroy the engine
    // under it).
    kastorel::quitProcess();
}
