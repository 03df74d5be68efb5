// Runs the tray: one private connection to the session bus, the two
// exported objects on it, and the loop over the tray's own context. The
// connection is the tray's alone, so its handlers are bound to this context
// and nothing else in the process (the web view, the keyring) shares it.
#include "LinuxTray.h"

#include "DBusMenuServer.h"
#include "NoHostNotice.h"
#include "StatusNotifierItem.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace kastorel {

namespace {

std::string nextBusName()
{
    static std::atomic<int> trays { 0 };
    return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++trays);
}

// GLib's message for a failure, on one line.
std::string describe(const GError* error)
{
    std::string text = error && error->message ? error->message : "unknown error";
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The bus the tray serves on, or none when it cannot be reached, with the
// reason in `failure`. GLib's own reaction to a closed connection (raising
// SIGTERM) is switched off: the tray notices the close itself and ends its
// loop saying why.
glib::Object<GDBusConnection> connect(const std::string& busAddress, std::string& failure)
{
    glib::String sessionAddress;
    const char* address = busAddress.c_str();
    GError* error = nullptr;
    if (busAddress.empty()) {
        sessionAddress.reset(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        const glib::Error owned(error);
        if (!sessionAddress) {
            failure = "no session bus: " + describe(error);
            return nullptr;
        }
        address = sessionAddress.get();
    }
    auto flags = static_cast<GDBusConnectionFlags>(
        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    glib::Object<GDBusConnection> connection(
        g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error));
    const glib::Error owned(error);
    if (!connection) {
        failure = "cannot reach the session bus: " + describe(error);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return connection;
}

gboolean quitLoop(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// Where the connection's "closed" handler leaves its word.
struct ClosedBus {
    GMainLoop* loop;
    std::string* failure;
};

// The bus went away (the session ended, or its daemon died): the icon is
// gone for good, and nothing can reach the program any more, exactly as when
// there is no bus at start.
void onConnectionClosed(GDBusConnection*, gboolean, GError* error, gpointer data)
{
    auto* closed = static_cast<ClosedBus*>(data);
    *closed->failure = "the session bus connection closed: "
        + (error ? describe(error) : std::string("the bus ended it"));
    g_main_loop_quit(closed->loop);
}

} // namespace

LinuxTray::LinuxTray(std::shared_ptr<TrayMenu> menu, std::string busAddress)
    : m_menu(std::move(menu))
    , m_busAddress(std::move(busAddress))
    , m_busName(nextBusName())
    , m_context(g_main_context_new())
    , m_loop(g_main_loop_new(m_context.get(), FALSE))
{
}

LinuxTray::~LinuxTray() = default;

bool LinuxTray::run()
{
    m_failure.clear();
    g_main_context_push_thread_default(m_context.get());
    {
        glib::Object<GDBusConnection> connection = connect(m_busAddress, m_failure);
        if (connection) {
            auto menu = std::make_unique<DBusMenuServer>(connection.get(), m_menu);
            // A click on the icon rebuilds the menu from the settings, as
            // the host shows it right after.
            auto item = std::make_unique<StatusNotifierItem>(connection.get(), m_busName,
                DBusMenuServer::objectPath, [server = menu.get()] { server->refresh(); },
                [bus = connection.get()] { tellThatNoHostShowsTheIcon(bus); });
            ClosedBus closed { m_loop.get(), &m_failure };
            const gulong closedHandler
                = g_signal_connect(connection.get(), "closed", G_CALLBACK(onConnectionClosed), &closed);
            // Closed between the connecting and the handler: "closed" was
            // already sent, and the loop would wait for nothing.
            if (g_dbus_connection_is_closed(connection.get()))
                m_failure = "the session bus connection closed";
            else
                g_main_loop_run(m_loop.get());

            g_signal_handler_disconnect(connection.get(), closedHandler);
            item.reset();
            menu.reset();
            g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
        }
    }
    // Calls that arrived while the loop ended are dropped here, on this
    // thread, before the context leaves it.
    while (g_main_context_iteration(m_context.get(), FALSE)) { }
    g_main_context_pop_thread_default(m_context.get());
    return m_failure.empty();
}

void LinuxTray::stop()
{
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, quitLoop, m_loop.get(), nullptr);
    g_source_attach(source, m_context.get());
    g_source_unref(source);
}

} // namespace kastorel
