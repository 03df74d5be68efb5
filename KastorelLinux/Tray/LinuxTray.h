// The notification-area icon and its menu on Linux: a StatusNotifierItem
// with a com.canonical.dbusmenu menu, both served on the session bus from
// the thread that calls run().
//
// That thread gets a GLib main context of its own, pushed as its
// thread-default context, with the tray's loop over it. GLib's global default
// context belongs to the timeline window's GTK thread; serving the tray on
// its own context is what makes the menu's commands, and the timeline
// opening among them, run on the thread that runs the tray and never on
// GTK's.
#pragma once

#include "GLibHandles.h"
#include "TrayMenu.h"

#include <memory>
#include <string>

namespace kastorel {

class LinuxTray {
public:
    // `menu` (never null) gives the items and runs the commands. `busAddress`
    // names the bus to serve on; empty means the user's session bus. Nothing
    // is connected before run().
    explicit LinuxTray(std::shared_ptr<TrayMenu> menu, std::string busAddress = {});
    ~LinuxTray();

    LinuxTray(const LinuxTray&) = delete;
    LinuxTray& operator=(const LinuxTray&) = delete;

    // Connects, exports the icon and its menu, runs the loop until stop(),
    // and returns true. In the program nothing calls stop(): the process ends
    // from the menu's Quit or from outside. Without a watcher there is no
    // icon yet: the user is told so once (see NoHostNotice.h), and the loop
    // still runs (a panel that starts later shows the icon). Without a bus the icon can never be shown: run() returns false at
    // once, and failure() says why; so it does, as soon as the loop notices,
    // when the bus connection closes while it runs.
    bool run();

    // Why the last run() could not serve the icon, on one line; empty when
    // it could.
    const std::string& failure() const { return m_failure; }

    // Ends run() from any thread; before run() it makes run() return at once.
    void stop();

    // The well-known name the icon's objects are served under, made of the
    // process id and this tray's number in the process.
    const std::string& busName() const { return m_busName; }

private:
    std::shared_ptr<TrayMenu> m_menu;
    std::string m_busAddress;
    std::string m_busName;
    std::string m_failure;
    glib::MainContext m_context;
    glib::MainLoop m_loop;
};

} // namespace kastorel
