// The icon's menu exported on the session bus as a com.canonical.dbusmenu
// object, which the notification-area host reads and shows itself. The
// items come from a TrayMenu; a click reported by the host runs the item's
// command here.
//
// Every handler runs on the thread-default main context of the thread that
// made the server, so the commands run on that thread and nowhere else.
#pragma once

#include "TrayMenu.h"

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kastorel {

class DBusMenuServer {
public:
    static constexpr const char* objectPath = "/MenuBar";

    // Exports the menu on the connection, built once from the settings. If
    // the object cannot be exported the host simply finds no menu.
    DBusMenuServer(GDBusConnection* connection, std::shared_ptr<TrayMenu> menu);
    ~DBusMenuServer();

    DBusMenuServer(const DBusMenuServer&) = delete;
    DBusMenuServer& operator=(const DBusMenuServer&) = delete;

    // Builds the menu afresh from the settings. When it differs from the one
    // the host holds, the layout gets a new revision and the host is told to
    // read it again. Returns whether it changed.
    bool refresh();

private:
    struct MethodCall;

    static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* objectPath,
        const gchar* interfaceName, const gchar* methodName, GVariant* parameters,
        GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* onGetProperty(GDBusConnection*, const gchar* sender, const gchar* objectPath,
        const gchar* interfaceName, const gchar* propertyName, GError** error, gpointer self);

    void handleMethodCall(const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation);
    void handleEvent(std::int32_t id, const gchar* eventId);

    GVariant* layout(std::int32_t parentId, std::int32_t depth, const std::vector<std::string>& names) const;
    GVariant* properties(std::int32_t id, const std::vector<std::string>& names) const;
    // The item with this dbusmenu id, or null for the root and unknown ids.
    const TrayMenuItem* item(std::int32_t id) const;
    bool knows(std::int32_t id) const;

    GDBusConnection* m_connection;
    std::shared_ptr<TrayMenu> m_menu;
    std::vector<TrayMenuItem> m_items;
    std::uint32_t m_revision = 1;
    guint m_registration = 0;
};

} // namespace kastorel
