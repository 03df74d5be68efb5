// Owning handles for the GLib and GIO objects the tray keeps, so that every
// reference taken is dropped exactly once, on every path.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace kastorel::glib {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct MainContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
struct MainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};

template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using MainContext = std::unique_ptr<GMainContext, MainContextUnref>;
using MainLoop = std::unique_ptr<GMainLoop, MainLoopUnref>;
using NodeInfo = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;
using String = std::unique_ptr<gchar, Free>;

// Parses introspection XML written into the program; a fault there is a
// programming error, so it aborts with GLib's message.
inline NodeInfo parseInterfaces(const char* xml)
{
    GError* error = nullptr;
    NodeInfo info(g_dbus_node_info_new_for_xml(xml, &error));
    if (!info)
        g_error("invalid D-Bus interface description: %s", error->message);
    return info;
}

} // namespace kastorel::glib
