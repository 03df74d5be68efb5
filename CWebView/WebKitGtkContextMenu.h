// The web view's context menu, cut down to what works on the timeline page:
// copying text, pictures and their locations, and editing the search field.
// Opening a picture in a new window does nothing in a window that makes no
// others, and going back, forward, stopping or reloading mean nothing on a
// page that the window itself loads anew at every opening.
#pragma once

typedef struct _WebKitContextMenu WebKitContextMenu;

namespace kastorel::webview {

// Removes every other item, and separators left at an end or beside
// another. False when nothing is left to show.
bool keepWhatWorksOnTheTimeline(WebKitContextMenu* menu);

} // namespace kastorel::webview
