// org.kde.StatusNotifierItem for the tray. The icon is given as pixels in
// three sizes, so the host needs no icon theme. ItemIsMenu is true: the
// program has no window to activate, and a click with either button is
// meant to show the menu.
#include "StatusNotifierItem.h"

#include "AppIcon.h"

#include <array>
#include <string_view>

namespace kastorel {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr std::array<int, 3> kIconSizes { 22, 32, 48 };

// Owning the name fails when another process has it; the request never waits
// in the queue for it.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>
)XML";

GVariant* iconPixmaps()
{
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    for (int size : kIconSizes) {
        const IconPixmap icon = drawAppIcon(size);
        GVariant* pixels = g_variant_new_fixed_array(
            G_VARIANT_TYPE_BYTE, icon.argb.data(), icon.argb.size(), sizeof(std::uint8_t));
        g_variant_builder_add(&pixmaps, "(ii@ay)", icon.width, icon.height, pixels);
    }
    return g_variant_ref_sink(g_variant_builder_end(&pixmaps));
}

} // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, std::string busName,
    std::string menuPath, std::function<void()> onClick, std::function<void()> onNoWatcherAtStart)
    : m_connection(connection)
    , m_menuPath(std::move(menuPath))
    , m_onClick(std::move(onClick))
    , m_onNoWatcherAtStart(std::move(onNoWatcherAtStart))
    , m_iconPixmaps(iconPixmaps())
{
    static const GDBusInterfaceVTable vtable { onMethodCall, onGetProperty, nullptr, {} };
    const glib::NodeInfo node = glib::parseInterfaces(kIntrospection);
    m_registration = g_dbus_connection_register_object(
        m_connection, objectPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    if (m_registration == 0)
        return;

    m_registeredName = ownBusName(busName);
    // The first answer says whether a watcher runs now; "appeared" comes
    // again at each new owner.
    m_watcherWatch = g_bus_watch_name_on_connection(m_connection, kWatcherName,
        G_BUS_NAME_WATCHER_FLAGS_NONE, onWatcherAppeared, onWatcherVanished, this, nullptr);
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_watcherWatch != 0)
        g_bus_unwatch_name(m_watcherWatch);
    if (m_registration != 0)
        g_dbus_connection_unregister_object(m_connection, m_registration);
}

std::string StatusNotifierItem::ownBusName(const std::string& wanted)
{
    glib::Variant reply(g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus",
        "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", wanted.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    guint32 result = 0;
    if (reply)
        g_variant_get(reply.get(), "(u)", &result);
    if (result == kPrimaryOwner)
        return wanted;
    return g_dbus_connection_get_unique_name(m_connection);
}

void StatusNotifierItem::registerWithWatcher()
{
    // No reply is awaited: a watcher that refuses leaves the program without
    // an icon, which is all that could be done about it anyway.
    g_dbus_connection_call(m_connection, kWatcherName, kWatcherPath, kWatcherName,
        "RegisterStatusNotifierItem", g_variant_new("(s)", m_registeredName.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void StatusNotifierItem::onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self)
{
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->m_watcherAnswered = true;
    item->registerWithWatcher();
}

// Also called when a watcher ends (a panel restarting), which says nothing:
// only the start is told about.
void StatusNotifierItem::onWatcherVanished(GDBusConnection*, const gchar*, gpointer self)
{
    auto* item = static_cast<StatusNotifierItem*>(self);
    if (item->m_watcherAnswered)
        return;
    item->m_watcherAnswered = true;
    if (item->m_onNoWatcherAtStart)
        item->m_onNoWatcherAtStart();
}

void StatusNotifierItem::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
    const gchar* methodName, GVariant*, GDBusMethodInvocation* invocation, gpointer self)
{
    const std::string_view method(methodName);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // ContextMenu, Activate and SecondaryActivate are all a click that opens
    // the menu; scrolling over the icon means nothing here.
    if (method != "Scroll") {
        auto* item = static_cast<StatusNotifierItem*>(self);
        if (item->m_onClick)
            item->m_onClick();
    }
}

GVariant* StatusNotifierItem::onGetProperty(GDBusConnection*, const gchar*, const gchar*,
    const gchar*, const gchar* propertyName, GError** error, gpointer self)
{
    auto* item = static_cast<StatusNotifierItem*>(self);
    const std::string_view property(propertyName);
    if (property == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (property == "Id")
        return g_variant_new_string("kastorel");
    if (property == "Title")
        return g_variant_new_string("Kastorel");
    if (property == "Status")
        return g_variant_new_string("Active");
    if (property == "WindowId")
        return g_variant_new_int32(0);
    if (property == "IconName")
        return g_variant_new_string("");
    if (property == "IconPixmap")
        return g_variant_ref(item->m_iconPixmaps.get());
    if (property == "ItemIsMenu")
        return g_variant_new_boolean(TRUE);
    if (property == "Menu")
        return g_variant_new_object_path(item->m_menuPath.c_str());
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", propertyName);
    return nullptr;
}

} // namespace kastorel
