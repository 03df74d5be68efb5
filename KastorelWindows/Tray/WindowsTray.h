// The notification-area icon and its popup menu on Windows. The icon belongs
// to a hidden window whose window procedure opens the menu when a mouse
// button is released over the icon and runs the item chosen in it, adds the
// icon again when the shell has restarted, and ends the program when asked
// to close. The menu's items and commands are TrayMenu's; this file only
// shows them.
#pragma once

#include <memory>

namespace kastorel {

class Engine;

class WindowsTray {
public:
    // Keeps `engine` for the menu and its commands, in place of an engine
    // kept before, and its store notice for the user. Until a tray is made,
    // a click shows no menu and a command does nothing.
    explicit WindowsTray(std::shared_ptr<Engine> engine);

    // Registers the window class, makes the tray window, adds the icon and
    // runs this thread's message loop; removes the icon when the loop ends.
    // Once the shell has shown the icon, the engine's store notice, if it
    // has one, is shown in a warning balloon by it, once.
    // Returns at once, with no window and no icon, when the class or the
    // window cannot be made. In the program the loop never ends by itself:
    // the process ends from the menu's Quit or from outside.
    void run();
};

} // namespace kastorel
