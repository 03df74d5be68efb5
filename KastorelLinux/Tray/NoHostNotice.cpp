// The words of the notice, and the notification that carries them with the
// program's icon given as pixels (the "image-data" hint), so that the
// notification service needs no icon theme either.
#include "NoHostNotice.h"

#include "AppIcon.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kastorel {

namespace {

constexpr const char* kStandardErrorLine
    = "kastorel: no notification area is running on this desktop, so Kastorel's icon cannot be shown yet. "
      "Capturing goes on; the icon appears as soon as a notification area starts (the panel of Xfce or "
      "KDE Plasma, or GNOME with the AppIndicator extension, gnome-shell-extension-appindicator).";
constexpr const char* kSummary = "Kastorel is capturing without its icon";
constexpr const char* kBody
    = "No notification area is running on this desktop, so Kastorel's icon and menu cannot be shown. "
      "Capturing goes on, and the icon appears as soon as a notification area starts.";
constexpr int kIconSize = 48;

// The icon as the hint wants it: width, height, row stride, alpha, bits per
// sample, samples per pixel, and the pixels as red, green, blue, alpha.
GVariant* iconHint()
{
    const IconPixmap icon = drawAppIcon(kIconSize);
    const std::vector<std::uint8_t> rgba = icon.rgba();
    GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, rgba.data(), rgba.size(), 1);
    return g_variant_new("(iiibii@ay)", icon.width, icon.height, icon.width * 4, TRUE, 8, 4, pixels);
}

} // namespace

void tellThatNoHostShowsTheIcon(GDBusConnection* connection)
{
    std::fprintf(stderr, "%s\n", kStandardErrorLine);
    std::fflush(stderr);

    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "image-data", iconHint());
    const gchar* noActions[] = { nullptr };
    // Without a reply handler the answer is not waited for. The service may
    // be started by the bus for this call, as notification services are.
    g_dbus_connection_call(connection, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susss^as@a{sv}i)", "Kastorel", 0u, "", kSummary, kBody, noActions,
            g_variant_builder_end(&hints), -1),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

} // namespace kastorel
