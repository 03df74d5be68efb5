// The notification-area icon as a StatusNotifierItem: an object on the
// session bus that the desktop's watcher learns about and its host shows.
// The item owns a bus name, registers it with org.kde.StatusNotifierWatcher,
// and registers again whenever the watcher gets a new owner, so an icon
// appears when a panel starts after the program. With no watcher there is
// no icon: the item says so once, when the bus first answers that there is
// none, and serves on.
//
// Handlers run on the thread-default main context of the thread that made
// the item.
#pragma once

#include "GLibHandles.h"

#include <functional>
#include <string>

namespace kastorel {

class StatusNotifierItem {
public:
    static constexpr const char* objectPath = "/StatusNotifierItem";

    // `busName` is the well-known name to own; `menuPath` the object path of
    // the item's dbusmenu object. `onClick` runs when the host reports a
    // click on the icon (either button). `onNoWatcherAtStart` runs once, when
    // the first answer about the watcher is that there is none.
    StatusNotifierItem(GDBusConnection* connection, std::string busName, std::string menuPath,
        std::function<void()> onClick, std::function<void()> onNoWatcherAtStart = {});
    ~StatusNotifierItem();

    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

private:
    static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* objectPath,
        const gchar* interfaceName, const gchar* methodName, GVariant* parameters,
        GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* onGetProperty(GDBusConnection*, const gchar* sender, const gchar* objectPath,
        const gchar* interfaceName, const gchar* propertyName, GError** error, gpointer self);
    static void onWatcherAppeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer self);
    static void onWatcherVanished(GDBusConnection*, const gchar* name, gpointer self);

    // Owns the well-known name; the name under which the item registers is
    // that one, or the connection's unique name when another owns it.
    std::string ownBusName(const std::string& wanted);
    void registerWithWatcher();

    GDBusConnection* m_connection;
    std::string m_menuPath;
    std::function<void()> m_onClick;
    std::function<void()> m_onNoWatcherAtStart;
    bool m_watcherAnswered = false;
    glib::Variant m_iconPixmaps;
    std::string m_registeredName;
    guint m_registration = 0;
    guint m_watcherWatch = 0;
};

} // namespace kastorel
