// What the user is told when the desktop runs nothing that shows
// notification-area icons (stock GNOME without its AppIndicator extension,
// or a panel not started yet): the program captures on with no icon, which
// nobody would otherwise know.
#pragma once

#include <gio/gio.h>

namespace kastorel {

// Says so once on standard error, and once as a desktop notification through
// org.freedesktop.Notifications on `connection`, when a notification service
// is there or can be started on the bus. Returns at once: the notification
// is sent without waiting for its answer, and one that fails is dropped.
void tellThatNoHostShowsTheIcon(GDBusConnection* connection);

} // namespace kastorel
