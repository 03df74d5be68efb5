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
    // Never a dbusmenu id: ids are 0 (the root) or above.
    static constexpr std::int32_t kNoItem = -1;

    // Exports the menu on the connection, built once from the settings. If
    // the object cannot be exported the host simply finds no menu.
    DBusMenuServer(GDBusConnection* connection, std::shared_ptr<TrayMenu> menu);
    ~DBusMenuServer();

    DBusMenuServer(const DBusMenuServer&) = delete;
    DBusMenuServer& operator=(const DBusMenuServer&) = delete;

    // Builds the menu afresh from the settings. Items whose properties
    // changed are sent to the host with ItemsPropertiesUpdated (hosts that
    // keep their menu between showings take new check marks only from
    // there); when anything changed, the layout also gets a new revision and
    // LayoutUpdated tells hosts that read the whole menu to read it again.
    // `clickedId` names an item just clicked, whose check mark is restated
    // to the host even when unchanged. Returns whether the menu changed.
    bool refresh(std::int32_t clickedId = kNoItem);

private:
    struct MethodCall;

    static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* objectPath,
        const gchar* interfaceName, const gchar* methodName, GVariant* parameters,
        GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* onGetProperty(GDBusConnection*, const gchar* sender, const gchar* objectPath,
        const gchar* interfaceName, const gchar* propertyName, GError** error, gpointer self);

    void handleMethodCall(const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation);
    void handleEvent(std::int32_t id, const gchar* eventId);

    void announceProperties(const std::vector<TrayMenuItem>& before, std::int32_t clickedId);
    void emitToggleState(std::int32_t id, bool checked);
    // Sends the item properties in the builder (of type a(ia{sv})), which it
    // ends.
    void emitItemsPropertiesUpdated(GVariantBuilder* updated);
    GVariant* layout(std::int32_t parentId, std::int32_t depth, const std::vector<std::string>& names) const;
    bool knows(std::int32_t id) const;

    GDBusConnection* m_connection;
    std::shared_ptr<TrayMenu> m_menu;
    std::vector<TrayMenuItem> m_items;
    std::uint32_t m_revision = 1;
    guint m_registration = 0;
};

} // namespace kastorel
