// How the timeline window looks before its page draws: the program's icon,
// and the page's own dark background instead of the theme's light grey, so
// that no light flash comes before the page at each opening.
#pragma once

#include <gdk/gdk.h>

typedef struct _GtkWindow GtkWindow;

namespace kastorel::webview {

// The timeline page's background: the colour of its body in
// KastorelShared/Timeline/timeline.html.
GdkRGBA pageBackground();

// On the UI thread: gives a new window the program's icon and the page's
// background.
void giveWindowItsLook(GtkWindow* window);

} // namespace kastorel::webview
