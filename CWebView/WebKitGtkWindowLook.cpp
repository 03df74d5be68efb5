// The icon is given at the sizes that taskbars, window switchers and title
// bars pick from, drawn for each size rather than scaled.
#include "WebKitGtkWindowLook.h"

#include "AppIcon.h"

#include <gtk/gtk.h>

#include <array>
#include <string>

namespace kastorel::webview {

namespace {

constexpr std::array<int, 6> kIconSizes { 16, 24, 32, 48, 64, 128 };

GList* iconList()
{
    GList* icons = nullptr;
    for (int size : kIconSizes) {
        // Each row holds size * 4 bytes of RGBA, so the row stride passed below is size * 4. For
        // size 16 that is 64 bytes a row and 1024 bytes in all.
        const std::vector<std::uint8_t> rgba = drawAppIcon(size).rgba();
        // g_bytes_new copies the pixels, and the pixbuf keeps its own reference to the bytes, so
        // both the vector and this reference can go.
        GBytes* pixels = g_bytes_new(rgba.data(), rgba.size());
        icons = g_list_append(icons, gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4));
        g_bytes_unref(pixels);
    }
    return icons;
}

} // namespace

GdkRGBA pageBackground()
{
    return { 0x1e / 255.0, 0x1e / 255.0, 0x1e / 255.0, 1.0 };
}

void giveWindowItsLook(GtkWindow* window)
{
    GList* icons = iconList();
    gtk_window_set_icon_list(window, icons);
    // The window holds its own references to the pixbufs, so the list and this code's references
    // are released here.
    g_list_free_full(icons, g_object_unref);

    const GdkRGBA background = pageBackground();
    gchar* colour = gdk_rgba_to_string(&background);
    // The window's CSS background is the same colour as the web view's, so no other colour shows
    // before the page draws.
    const std::string css = std::string("window { background-color: ") + colour + "; }";
    g_free(colour);
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(style),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context keeps the provider, so this reference is dropped.
    g_object_unref(style);
}

} // namespace kastorel::webview
