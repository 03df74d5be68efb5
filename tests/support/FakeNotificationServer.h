// The desktop's notification service for tests, on the test session's
// private bus: it owns org.freedesktop.Notifications on a thread of its own,
// as a desktop process would, and keeps every notification it is sent.
#pragma once

#include "support/FakeDesktop.h"

#include <cstdint>
#include <string>

namespace kastorel::testing {

struct ReceivedNotification {
    std::string appName;
    std::string summary;
    std::string body;
    // The "image-data" hint, when there is one: its size and the pixel in
    // its middle as red, green, blue, alpha.
    std::int32_t iconWidth = 0;
    std::int32_t iconHeight = 0;
    // Packed red in the top byte down to alpha in the lowest: a middle pixel with bytes 10, 20,
    // 30, 255 reads 0x0A141EFF.
    std::uint32_t iconMiddleRgba = 0;
};

class FakeNotificationServer {
public:
    FakeNotificationServer()
    {
        // Every bus step runs through m_thread.invoke, as the destructor's teardown does, so the
        // connection, the registration and the name are all handled from that loop thread.
        m_thread.invoke([this] {
            m_connection = connectToSessionBus();
            // One vtable is shared by every server instance; each registration passes its own this
            // as user data, which is how onCall finds its server.
            static const GDBusInterfaceVTable vtable { onCall, nullptr, nullptr, {} };
            // Notify takes the specification's eight arguments in the order onCall unpacks them
            // (app name, replaced id, icon, summary, body, actions, hints, timeout) and returns an
            // id. GetServerInformation returns four strings. GDBus checks incoming calls against
            // this description, which is why onCall can treat any method other than
            // GetServerInformation as Notify.
            const glib::NodeInfo node = glib::parseInterfaces(R"XML(
                <node><interface name="org.freedesktop.Notifications">
                  <method name="Notify">
                    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
                    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
                    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
                    <arg type="u" direction="out"/>
                  </method>
                  <method name="GetServerInformation">
                    <arg type="s" direction="out"/><arg type="s" direction="out"/>
                    <arg type="s" direction="out"/><arg type="s" direction="out"/>
                  </method>
                </interface></node>)XML");
            // The registration id is kept in m_object, because unregistering in the destructor
            // needs it.
            m_object = g_dbus_connection_register_object(m_connection.get(), "/org/freedesktop/Notifications",
                node->interfaces[0], &vtable, this, nullptr, nullptr);
            // The name is taken only after the object is registered, so a client that sees the
            // name owned can call Notify straight away.
            takeName(m_connection.get(), "org.freedesktop.Notifications");
        });
    }

    ~FakeNotificationServer()
    {
        m_thread.invoke([this] {
            g_dbus_connection_unregister_object(m_connection.get(), m_object);
            releaseName(m_connection.get(), "org.freedesktop.Notifications");
            // Unregister, release the name, then close and drop the connection: the reverse of the
            // order the constructor set them up in.
            g_dbus_connection_close_sync(m_connection.get(), nullptr, nullptr);
            m_connection.reset();
        });
    }

    // Waits until every message sent to the service before this call has
    // been served: a call of the test's own, through the bus, queues behind
    // them.
    void waitUntilServed()
    {
        MenuHost host;
        host.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "GetServerInformation", nullptr, "(ssss)");
    }

    // onCall posts one entry here for each Notify call, right after returning the reply, so
    // entries arrive in the order the calls were served.
    Mailbox<ReceivedNotification> notifications;

private:
    // Runs on the loop thread for each call to the registered object. self is the server that
    // registered the object.
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        if (std::string(method) == "GetServerInformation") {
            // Fixed answers to GetServerInformation: server name, vendor, version and
            // specification version.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ssss)", "fake", "kastorel tests", "1", "1.2"));
            return;
        }
        ReceivedNotification notification;
        const gchar *appName = nullptr, *appIcon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        gint32 timeout = 0;
        GVariant* actions = nullptr;
        GVariant* hints = nullptr;
        // The &s forms point into parameters without copying, so they are copied into notification
        // while parameters is still alive. The @ forms hand back new references, and those are
        // unreffed below.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &appName, &replaces, &appIcon, &summary, &body,
            &actions, &hints, &timeout);
        notification.appName = appName;
        notification.summary = summary;
        notification.body = body;
        // Null when the hint is missing or has another type; in either case all three icon fields
        // stay 0. A found value is a new reference, unreffed at the end of the block.
        if (GVariant* image = g_variant_lookup_value(hints, "image-data", G_VARIANT_TYPE("(iiibiiay)"))) {
            gint32 rowStride = 0, bits = 0, channels = 0;
            gboolean alpha = FALSE;
            GVariant* pixels = nullptr;
            g_variant_get(image, "(iiibii@ay)", &notification.iconWidth, &notification.iconHeight, &rowStride,
                &alpha, &bits, &channels, &pixels);
            gsize length = 0;
            const auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(pixels, &length, 1));
            // This is the byte offset of the middle pixel: half the height times the row stride,
            // plus half the width times 4 bytes. A 48x48 icon with stride 192 gives 24*192 + 24*4
            // = 4704.
            const gsize middle = static_cast<gsize>(notification.iconHeight / 2) * rowStride
                + static_cast<gsize>(notification.iconWidth / 2) * 4;
            // The colour is read only for 8-bit, four-channel pixels with alpha, and only when all
            // four bytes lie inside the array. In any other case iconMiddleRgba stays 0, while the
            // width and height are still recorded.
            if (alpha && bits == 8 && channels == 4 && middle + 3 < length)
                notification.iconMiddleRgba = (std::uint32_t(bytes[middle]) << 24) | (bytes[middle + 1] << 16)
                    | (bytes[middle + 2] << 8) | bytes[middle + 3];
            g_variant_unref(pixels);
            g_variant_unref(image);
        }
        g_variant_unref(actions);
        g_variant_unref(hints);
        auto* server = static_cast<FakeNotificationServer*>(self);
        // Ids count up from 1 per server object, one for each Notify call.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++server->m_lastId));
        server->notifications.post(std::move(notification));
    }

    LoopThread m_thread;
    glib::Object<GDBusConnection> m_connection;
    guint m_object = 0;
    // Last id handed out. It is 0 before any Notify, so the first reply carries 1.
    guint32 m_lastId = 0;
};

} // namespace kastorel::testing
