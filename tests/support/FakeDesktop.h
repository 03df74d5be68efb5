// A desktop for tests of the notification-area icon, on the test session's
// private bus: the watcher every item registers with (on a thread of its
// own, as a desktop process would run it), and a host that reads an item's
// properties and its menu and clicks items the way a panel does.
#pragma once

#include "Tray/GLibHandles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kastorel::testing {

using namespace std::chrono_literals;

// Only a guard against a hang: every wait ends as soon as its event comes.
constexpr auto kPatience = 30s;

template <typename T>
class Mailbox {
public:
    void post(T value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_values.push_back(std::move(value));
        }
        m_posted.notify_all();
    }

    std::optional<T> next()
    {
        std::unique_lock lock(m_mutex);
        if (!m_posted.wait_for(lock, kPatience, [&] { return !m_values.empty(); }))
            return std::nullopt;
        T value = std::move(m_values.front());
        m_values.pop_front();
        return value;
    }

    // How many values wait to be taken, without waiting for more.
    std::size_t size()
    {
        std::lock_guard lock(m_mutex);
        return m_values.size();
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_values.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<T> m_values;
};

inline glib::Object<GDBusConnection> connectToSessionBus()
{
    GError* error = nullptr;
    glib::String address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!address)
        ADD_FAILURE() << "no session bus: " << error->message;
    glib::Object<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(address.get(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!connection)
        ADD_FAILURE() << "cannot connect: " << error->message;
    if (error)
        g_error_free(error);
    return connection;
}

// Owns a well-known name on the bus, as the one service of its kind; a
// test fails when another has it.
inline void takeName(GDBusConnection* connection, const char* name)
{
    constexpr guint32 doNotQueue = 4;
    glib::Variant reply(g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, doNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    guint32 result = 0;
    if (reply)
        g_variant_get(reply.get(), "(u)", &result);
    EXPECT_EQ(result, 1u) << "the name " << name << " is taken";
}

// Gives the name up and waits until the bus has: closing the connection
// alone lets the bus notice later, and the next test could still find the
// name owned.
inline void releaseName(GDBusConnection* connection, const char* name)
{
    glib::Variant reply(g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

// A thread running a main context of its own, as a desktop process would.
class LoopThread {
public:
    LoopThread()
        : m_context(g_main_context_new())
        , m_loop(g_main_loop_new(m_context.get(), FALSE))
        , m_thread([this] {
            g_main_context_push_thread_default(m_context.get());
            g_main_loop_run(m_loop.get());
            while (g_main_context_iteration(m_context.get(), FALSE)) { }
            g_main_context_pop_thread_default(m_context.get());
        })
    {
    }

    ~LoopThread()
    {
        invoke([this] { g_main_loop_quit(m_loop.get()); });
        m_thread.join();
    }

    // Runs the work on the thread and waits until it is done.
    void invoke(std::function<void()> work)
    {
        std::promise<void> done;
        struct Call {
            std::function<void()> work;
            std::promise<void>* done;
        };
        auto* call = new Call { std::move(work), &done };
        g_main_context_invoke(m_context.get(), [](gpointer data) -> gboolean {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            call->work();
            call->done->set_value();
            return G_SOURCE_REMOVE;
        }, call);
        done.get_future().wait();
    }

private:
    glib::MainContext m_context;
    glib::MainLoop m_loop;
    std::thread m_thread;
};

// The desktop's side: the watcher every item registers with, and a host
// that hears the menus' LayoutUpdated and ItemsPropertiesUpdated.
class FakeDesktop {
public:
    FakeDesktop()
    {
        m_thread.invoke([this] {
            m_connection = connectToSessionBus();
            static const GDBusInterfaceVTable vtable { onWatcherCall, nullptr, nullptr, {} };
            const glib::NodeInfo node = glib::parseInterfaces(R"XML(
                <node><interface name="org.kde.StatusNotifierWatcher">
                  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
                </interface></node>)XML");
            m_object = g_dbus_connection_register_object(m_connection.get(), "/StatusNotifierWatcher",
                node->interfaces[0], &vtable, this, nullptr, nullptr);
            m_layoutSubscription = g_dbus_connection_signal_subscribe(m_connection.get(), nullptr,
                "com.canonical.dbusmenu", "LayoutUpdated", "/MenuBar", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                onLayoutUpdated, this, nullptr);
            m_propertiesSubscription = g_dbus_connection_signal_subscribe(m_connection.get(), nullptr,
                "com.canonical.dbusmenu", "ItemsPropertiesUpdated", "/MenuBar", nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, onItemsPropertiesUpdated, this, nullptr);
            // The name last, once everything it promises is in place.
            takeName(m_connection.get(), "org.kde.StatusNotifierWatcher");
        });
    }

    ~FakeDesktop()
    {
        m_thread.invoke([this] {
            g_dbus_connection_signal_unsubscribe(m_connection.get(), m_layoutSubscription);
            g_dbus_connection_signal_unsubscribe(m_connection.get(), m_propertiesSubscription);
            g_dbus_connection_unregister_object(m_connection.get(), m_object);
            releaseName(m_connection.get(), "org.kde.StatusNotifierWatcher");
            g_dbus_connection_close_sync(m_connection.get(), nullptr, nullptr);
            m_connection.reset();
        });
    }

    Mailbox<std::string> registrations;
    Mailbox<std::uint32_t> layoutRevisions;
    // Each ItemsPropertiesUpdated as printed by GLib, without type
    // annotations: "([(id, {'name': <value>}), ...], [(id, ['name']), ...])".
    Mailbox<std::string> propertyUpdates;

private:
    static void onWatcherCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        static_cast<FakeDesktop*>(self)->registrations.post(service);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static void onLayoutUpdated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer self)
    {
        guint32 revision = 0;
        gint32 parent = 0;
        g_variant_get(parameters, "(ui)", &revision, &parent);
        static_cast<FakeDesktop*>(self)->layoutRevisions.post(revision);
    }

    static void onItemsPropertiesUpdated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
        const gchar*, GVariant* parameters, gpointer self)
    {
        glib::String printed(g_variant_print(parameters, FALSE));
        static_cast<FakeDesktop*>(self)->propertyUpdates.post(printed.get());
    }

    LoopThread m_thread;
    glib::Object<GDBusConnection> m_connection;
    guint m_object = 0;
    guint m_layoutSubscription = 0;
    guint m_propertiesSubscription = 0;
};

struct MenuEntry {
    std::int32_t id;
    std::string type; // "separator" or empty
    std::string label;
    std::string toggleType;
    std::int32_t toggleState = -1;

    bool operator==(const MenuEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const MenuEntry& entry)
{
    return out << "{" << entry.id << " " << entry.type << " '" << entry.label << "' " << entry.toggleType << " "
               << entry.toggleState << "}";
}

inline MenuEntry readEntry(GVariant* item, std::vector<MenuEntry>* children = nullptr)
{
    MenuEntry entry;
    GVariant* properties = nullptr;
    GVariant* childList = nullptr;
    g_variant_get(item, "(i@a{sv}@av)", &entry.id, &properties, &childList);
    const gchar* text = nullptr;
    if (g_variant_lookup(properties, "type", "&s", &text))
        entry.type = text;
    if (g_variant_lookup(properties, "label", "&s", &text))
        entry.label = text;
    if (g_variant_lookup(properties, "toggle-type", "&s", &text))
        entry.toggleType = text;
    g_variant_lookup(properties, "toggle-state", "i", &entry.toggleState);
    if (children) {
        GVariantIter iter;
        g_variant_iter_init(&iter, childList);
        GVariant* child = nullptr;
        while (g_variant_iter_next(&iter, "v", &child)) {
            children->push_back(readEntry(child));
            g_variant_unref(child);
        }
    }
    g_variant_unref(properties);
    g_variant_unref(childList);
    return entry;
}

// The panel's side of an icon: calls on the item and its menu from the
// test's own thread.
class MenuHost {
public:
    MenuHost() : client(connectToSessionBus()) { }

    glib::Variant call(const std::string& destination, const char* path, const char* interface,
        const char* method, GVariant* parameters, const char* replyType, std::string* errorText = nullptr)
    {
        GError* error = nullptr;
        glib::Variant reply(g_dbus_connection_call_sync(client.get(), destination.c_str(), path, interface,
            method, parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE,
            static_cast<int>(std::chrono::milliseconds(kPatience).count()), nullptr, &error));
        if (error) {
            if (errorText)
                *errorText = error->message;
            else
                ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        return reply;
    }

    glib::Variant property(const std::string& destination, const char* path, const char* interface,
        const char* name)
    {
        glib::Variant reply = call(destination, path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", interface, name), "(v)");
        if (!reply)
            return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        return glib::Variant(value);
    }

    std::string textProperty(const std::string& destination, const char* name)
    {
        glib::Variant value = property(destination, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
        if (!value)
            return {};
        if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
            return g_variant_get_boolean(value.get()) ? "true" : "false";
        return g_variant_get_string(value.get(), nullptr);
    }

    // The menu's revision and its root's children, as a host reads them.
    std::pair<std::uint32_t, std::vector<MenuEntry>> layout(const std::string& tray)
    {
        glib::Variant reply = call(tray, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
        std::pair<std::uint32_t, std::vector<MenuEntry>> result;
        if (!reply)
            return result;
        GVariant* root = nullptr;
        g_variant_get(reply.get(), "(u@(ia{sv}av))", &result.first, &root);
        readEntry(root, &result.second);
        g_variant_unref(root);
        return result;
    }

    // The tray answers an event before it runs the command (Quit would end
    // the process before any answer). Calls are served one after another on
    // the tray's thread, so the answer to the next call means the command has
    // run.
    void waitUntilServed(const std::string& tray)
    {
        property(tray, "/MenuBar", "com.canonical.dbusmenu", "Version");
    }

    void click(const std::string& tray, std::int32_t id, const char* event = "clicked")
    {
        call(tray, "/MenuBar", "com.canonical.dbusmenu", "Event",
            g_variant_new("(isvu)", id, event, g_variant_new_int32(0), 0u), "()");
        waitUntilServed(tray);
    }

    bool aboutToShow(const std::string& tray)
    {
        glib::Variant reply = call(tray, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow",
            g_variant_new("(i)", 0), "(b)");
        gboolean needUpdate = FALSE;
        if (reply)
            g_variant_get(reply.get(), "(b)", &needUpdate);
        return needUpdate;
    }

    // Waits until a name has an owner on the bus, without a watcher.
    void waitForOwner(const std::string& name)
    {
        glib::MainContext context(g_main_context_new());
        g_main_context_push_thread_default(context.get());
        bool appeared = false;
        const guint watch = g_bus_watch_name_on_connection(client.get(), name.c_str(),
            G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; },
            nullptr, &appeared, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!appeared && std::chrono::steady_clock::now() < deadline) {
            GSource* wake = g_timeout_source_new(100);
            g_source_set_callback(wake, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(wake, context.get());
            g_main_context_iteration(context.get(), TRUE);
            g_source_destroy(wake);
            g_source_unref(wake);
        }
        g_bus_unwatch_name(watch);
        while (g_main_context_iteration(context.get(), FALSE)) { }
        g_main_context_pop_thread_default(context.get());
        ASSERT_TRUE(appeared) << name << " never appeared";
    }

    glib::Object<GDBusConnection> client;
};

} // namespace kastorel::testing
