// com.canonical.dbusmenu over the tray's menu. The layout is one root (id 0)
// whose children are the menu's items in order; an item's dbusmenu id is its
// command id, and a separator, which has no command, gets an id of its own
// above every command id so that ids stay unique.
#include "DBusMenuServer.h"

#include "GLibHandles.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace kastorel {

namespace {

// Signals are emitted under this name, so it has to match the interface name in the introspection
// text that the constructor registers.
constexpr const char* kInterface = "com.canonical.dbusmenu";
constexpr std::int32_t kRootId = 0;
// A separator at position 3 in the item list gets the id 1003. A separator that moves therefore
// changes its id, and the host sees a different item.
constexpr std::int32_t kFirstSeparatorId = 1000;

// The constructor registers the first interface of this text. The method names handled in
// handleMethodCall and the property names in onGetProperty must match it.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>
)XML";

// A command item's id does not depend on where it stands, but a separator's id does. The same
// separator can carry different ids in two readings of the list.
std::int32_t dbusId(const TrayMenuItem& item, std::size_t position)
{
    if (item.kind == TrayMenuItem::Kind::separator)
        return kFirstSeparatorId + static_cast<std::int32_t>(position);
    return item.id;
}

// The "&s" strings are borrowed from the variant and copied into std::string, so the list stays
// usable after the variant is released.
std::vector<std::string> stringList(GVariant* array)
{
    std::vector<std::string> strings;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    const gchar* text = nullptr;
    while (g_variant_iter_next(&iter, "&s", &text))
        strings.emplace_back(text);
    return strings;
}

// An empty list of names asks for every property.
bool wanted(const std::vector<std::string>& names, const char* name)
{
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// The value is sunk before the test, so an unwanted, still floating value is freed by the unref
// below. A wanted one is also referenced by the builder and outlives this call.
void addProperty(GVariantBuilder* builder, const std::vector<std::string>& names, const char* name, GVariant* value)
{
    g_variant_ref_sink(value);
    if (wanted(names, name))
        g_variant_builder_add(builder, "{sv}", name, value);
    g_variant_unref(value);
}

// The item with this dbusmenu id in the list, or null for the root and
// unknown ids.
const TrayMenuItem* findItem(const std::vector<TrayMenuItem>& items, std::int32_t id)
{
    // This is a linear scan that recomputes every item's id from its position in this same list. A
    // separator id from one reading can therefore match a different separator in another reading.
    for (std::size_t position = 0; position < items.size(); ++position) {
        if (dbusId(items[position], position) == id)
            return &items[position];
    }
    return nullptr;
}

// The properties of one item of the list (an empty set for an unknown id).
GVariant* properties(const std::vector<TrayMenuItem>& items, std::int32_t id, const std::vector<std::string>& names)
{
    // The result is floating. Callers either sink it or hand it to g_variant_new through "@",
    // which consumes it.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    // The root has only children-display. An id that is neither the root nor an item gives an
    // empty dictionary, and GetProperty turns that into its missing-property error.
    if (id == kRootId) {
        addProperty(&builder, names, "children-display", g_variant_new_string("submenu"));
    } else if (const TrayMenuItem* found = findItem(items, id)) {
        if (found->kind == TrayMenuItem::Kind::separator) {
            addProperty(&builder, names, "type", g_variant_new_string("separator"));
        } else {
            addProperty(&builder, names, "label", g_variant_new_string(found->text.c_str()));
            // Only a checkmark item also gets toggle-type and toggle-state, with the state as 1
            // for checked and 0 for unchecked.
            if (found->kind == TrayMenuItem::Kind::checkmark) {
                addProperty(&builder, names, "toggle-type", g_variant_new_string("checkmark"));
                addProperty(&builder, names, "toggle-state", g_variant_new_int32(found->checked ? 1 : 0));
            }
        }
    }
    return g_variant_builder_end(&builder);
}

// Adds to `updated` the properties of one item whose values are new or
// changed between two readings. An item keeps its kind as long as it keeps
// its id, so no property is ever dropped from an item. Returns whether
// anything was added.
bool addChanges(GVariantBuilder* updated, std::int32_t id, GVariant* old, GVariant* now)
{
    // Only the properties in the new reading are walked, so a property present only in the old
    // reading is never reported.
    GVariantBuilder changes;
    g_variant_builder_init(&changes, G_VARIANT_TYPE_VARDICT);
    bool changed = false;
    GVariantIter iter;
    g_variant_iter_init(&iter, now);
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    // The value comes back as a new reference, which ownedValue takes over. The name is borrowed
    // from the dictionary.
    while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
        const glib::Variant ownedValue(value);
        // The lookup returns null when the old reading lacks the name, and that counts as a
        // change.
        const glib::Variant oldValue(g_variant_lookup_value(old, name, nullptr));
        if (!oldValue || !g_variant_equal(oldValue.get(), value)) {
            g_variant_builder_add(&changes, "{sv}", name, value);
            changed = true;
        }
    }
    // A child builder that is neither added nor cleared would leak its contents.
    if (changed)
        g_variant_builder_add(updated, "(ia{sv})", id, &changes);
    else
        g_variant_builder_clear(&changes);
    return changed;
}

// This is a floating empty int32 array, used wherever the reply's id list (idErrors or
// updatesNeeded) is empty.
GVariant* noIds()
{
    return g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
}

void returnUnknownId(GDBusMethodInvocation* invocation, std::int32_t id)
{
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
        "no menu item has the id %d", id);
}

} // namespace

// The snapshot taken here is what the first GetLayout reports. It changes only through refresh.
DBusMenuServer::DBusMenuServer(GDBusConnection* connection, std::shared_ptr<TrayMenu> menu)
    : m_connection(connection)
    , m_menu(std::move(menu))
    , m_items(m_menu->items())
{
    // GDBus keeps a pointer to the vtable for as long as the object stays registered, so the
    // vtable is static. With no set-property handler, every property is read-only.
    static const GDBusInterfaceVTable vtable { onMethodCall, onGetProperty, nullptr, {} };
    const glib::NodeInfo node = glib::parseInterfaces(kIntrospection);
    // A result of 0 means registration failed. The destructor relies on that value to skip the
    // unregister.
    m_registration = g_dbus_connection_register_object(
        m_connection, objectPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
}

DBusMenuServer::~DBusMenuServer()
{
    if (m_registration != 0)
        g_dbus_connection_unregister_object(m_connection, m_registration);
}

// The new snapshot's property changes are announced before LayoutUpdated. The revision moves only
// when the item list itself differs, and the return value is that same difference, which
// AboutToShow reports as needUpdate.
bool DBusMenuServer::refresh(std::int32_t clickedId)
{
    // After the exchange, before holds the old list and m_items holds the menu's current one.
    std::vector<TrayMenuItem> before = std::exchange(m_items, m_menu->items());
    const bool changed = m_items != before;
    announceProperties(before, clickedId);
    if (changed) {
        ++m_revision;
        g_dbus_connection_emit_signal(m_connection, nullptr, objectPath, kInterface, "LayoutUpdated",
            g_variant_new("(ui)", m_revision, kRootId), nullptr);
    }
    return changed;
}

void DBusMenuServer::announceProperties(const std::vector<TrayMenuItem>& before, std::int32_t clickedId)
{
    // A host may flip a check mark itself when it is clicked, and take a
    // state from the menu only when it differs from the one it holds. When
    // the command left the clicked item's state as it was (a choice that was
    // already made), the host is told the opposite state and then the real
    // one, so that it ends showing the real one.
    const TrayMenuItem* clicked = findItem(m_items, clickedId);
    // The clicked item must be a checkmark in both readings; a command may have turned it into
    // another kind.
    const TrayMenuItem* clickedBefore = findItem(before, clickedId);
    if (clicked && clickedBefore && clicked->kind == TrayMenuItem::Kind::checkmark
        && clickedBefore->kind == TrayMenuItem::Kind::checkmark && clicked->checked == clickedBefore->checked) {
        // For example, clicking an item that was checked and stays checked emits toggle-state 0
        // and then 1.
        emitToggleState(clickedId, !clicked->checked);
        emitToggleState(clickedId, clicked->checked);
    }

    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    bool anything = false;
    // The new list is walked and each item is compared with its reading in the old list under the
    // same id.
    for (std::size_t position = 0; position < m_items.size(); ++position) {
        const std::int32_t id = dbusId(m_items[position], position);
        // An item new to the layout is read whole with the new layout.
        if (!findItem(before, id))
            continue;
        // Both readings are taken with no name filter, so every property is compared.
        const glib::Variant old(g_variant_ref_sink(properties(before, id, {})));
        const glib::Variant now(g_variant_ref_sink(properties(m_items, id, {})));
        // Using |= means one changed item is enough to send the signal.
        anything |= addChanges(&updated, id, old.get(), now.get());
    }
    // When nothing changed, no signal is sent, and the builder is cleared to free what it holds.
    if (!anything) {
        g_variant_builder_clear(&updated);
        return;
    }
    emitItemsPropertiesUpdated(&updated);
}

// This builds by hand an array holding a single item with only toggle-state. The two closes end
// the dictionary and then the tuple.
void DBusMenuServer::emitToggleState(std::int32_t id, bool checked)
{
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    g_variant_builder_open(&updated, G_VARIANT_TYPE("(ia{sv})"));
    g_variant_builder_add(&updated, "i", id);
    g_variant_builder_open(&updated, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&updated, "{sv}", "toggle-state", g_variant_new_int32(checked ? 1 : 0));
    g_variant_builder_close(&updated);
    g_variant_builder_close(&updated);
    emitItemsPropertiesUpdated(&updated);
}

void DBusMenuServer::emitItemsPropertiesUpdated(GVariantBuilder* updated)
{
    // The builder is consumed by g_variant_new. The removedProps list is given as null, which
    // makes it an empty array.
    g_dbus_connection_emit_signal(m_connection, nullptr, objectPath, kInterface, "ItemsPropertiesUpdated",
        g_variant_new("(a(ia{sv})a(ias))", updated, nullptr), nullptr);
}

bool DBusMenuServer::knows(std::int32_t id) const
{
    // The root always counts as known, even when the menu has no items.
    return id == kRootId || findItem(m_items, id) != nullptr;
}

// Each child is sent with an empty child list. A non-root parent gets its own properties and no
// children. The result is floating, and the caller consumes it through "@".
GVariant* DBusMenuServer::layout(std::int32_t parentId, std::int32_t depth, const std::vector<std::string>& names) const
{
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Only the root has children; a depth of 0 asks for none, -1 for all.
    if (parentId == kRootId && depth != 0) {
        for (std::size_t position = 0; position < m_items.size(); ++position) {
            const std::int32_t id = dbusId(m_items[position], position);
            GVariantBuilder none;
            g_variant_builder_init(&none, G_VARIANT_TYPE("av"));
            // The none builder is consumed here, so a fresh one is made for each item.
            g_variant_builder_add(&children, "v",
                g_variant_new("(i@a{sv}av)", id, properties(m_items, id, names), &none));
        }
    }
    return g_variant_new("(i@a{sv}av)", parentId, properties(m_items, parentId, names), &children);
}

// Event names other than clicked, and opened on the root, are ignored.
void DBusMenuServer::handleEvent(std::int32_t id, const gchar* eventId)
{
    const std::string_view event(eventId);
    if (event == "clicked") {
        m_menu->handleCommand(id);
        // Passing the id lets announceProperties resend a checkmark whose state the command did
        // not change.
        refresh(id);
    } else if (event == "opened" && id == kRootId) {
        refresh();
    }
}

void DBusMenuServer::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
    const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    // self is the this pointer given at registration.
    static_cast<DBusMenuServer*>(self)->handleMethodCall(methodName, parameters, invocation);
}

void DBusMenuServer::handleMethodCall(const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    const std::string_view method(methodName);

    // The layout is answered from the current snapshot and revision, with no refresh. An unknown
    // parent id is an error.
    if (method == "GetLayout") {
        gint32 parentId = 0, depth = 0;
        GVariant* names = nullptr;
        // "@as" yields a new reference, which ownedNames releases.
        g_variant_get(parameters, "(ii@as)", &parentId, &depth, &names);
        const glib::Variant ownedNames(names);
        if (!knows(parentId))
            return returnUnknownId(invocation, parentId);
        g_dbus_method_invocation_return_value(invocation,
            g_variant_new("(u@(ia{sv}av))", m_revision, layout(parentId, depth, stringList(names))));
        return;
    }

    if (method == "GetGroupProperties") {
        GVariant* ids = nullptr;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(@ai@as)", &ids, &names);
        const glib::Variant ownedIds(ids), ownedNames(names);
        const std::vector<std::string> nameList = stringList(names);
        GVariantBuilder result;
        g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
        GVariantIter iter;
        g_variant_iter_init(&iter, ids);
        gint32 id = 0;
        while (g_variant_iter_next(&iter, "i", &id)) {
            // Unknown ids are skipped silently rather than reported as errors.
            if (knows(id))
                g_variant_builder_add(&result, "(i@a{sv})", id, properties(m_items, id, nameList));
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
        return;
    }

    if (method == "GetProperty") {
        gint32 id = 0;
        const gchar* name = nullptr;
        // The name is borrowed from the parameters, which stay alive for the whole call.
        g_variant_get(parameters, "(i&s)", &id, &name);
        const glib::Variant all(g_variant_ref_sink(properties(m_items, id, {})));
        const glib::Variant value(g_variant_lookup_value(all.get(), name, nullptr));
        if (!value) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                "menu item %d has no property %s", id, name);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
        return;
    }

    if (method == "Event") {
        gint32 id = 0;
        const gchar* eventId = nullptr;
        // Passing null for the data and timestamp skips them.
        g_variant_get(parameters, "(i&svu)", &id, &eventId, nullptr, nullptr);
        // The host hears back before the command runs: Quit ends the process
        // inside the command, and the flush makes sure the reply left first.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
        handleEvent(id, eventId);
        return;
    }

    if (method == "EventGroup") {
        GVariant* events = nullptr;
        g_variant_get(parameters, "(@a(isvu))", &events);
        const glib::Variant ownedEvents(events);
        // The reply lists no id errors, even for unknown ids, and it is sent and flushed before
        // any event runs, for the same reason as in Event.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", noIds()));
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
        GVariantIter iter;
        g_variant_iter_init(&iter, events);
        gint32 id = 0;
        const gchar* eventId = nullptr;
        // Every clicked event runs its command and its own refresh, one after another.
        while (g_variant_iter_next(&iter, "(i&svu)", &id, &eventId, nullptr, nullptr))
            handleEvent(id, eventId);
        return;
    }

    if (method == "AboutToShow") {
        // refresh returns whether the item list changed, and that is the needUpdate the host
        // receives.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", refresh()));
        return;
    }

    if (method == "AboutToShowGroup") {
        GVariant* ids = nullptr;
        g_variant_get(parameters, "(@ai)", &ids);
        const glib::Variant ownedIds(ids);
        // One refresh answers for every id: the whole menu is rebuilt at once.
        GVariant* updates = refresh() ? ids : noIds();
        g_dbus_method_invocation_return_value(invocation,
            g_variant_new("(@ai@ai)", updates, noIds()));
        return;
    }

    // Any method name not handled above gets an unknown-method error.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
        "no method %s", methodName);
}

// Every property has a fixed value: version 3, left-to-right text, normal status and no icon theme
// paths. An unknown name sets the error and returns null.
GVariant* DBusMenuServer::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
    const gchar* propertyName, GError** error, gpointer)
{
    const std::string_view property(propertyName);
    if (property == "Version")
        return g_variant_new_uint32(3);
    if (property == "TextDirection")
        return g_variant_new_string("ltr");
    if (property == "Status")
        return g_variant_new_string("normal");
    if (property == "IconThemePath")
        return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", propertyName);
    return nullptr;
}

} // namespace kastorel
