// One icon in the shell's notification area, belonging to a window: added
// (and added again when a restarted shell has lost it), given a balloon,
// and removed when this object goes.
#pragma once

#include "Capture/WindowsHandle.h"

#include <shellapi.h>

#include <string_view>

namespace kastorel {

class NotificationIcon {
public:
    // Only fills the record: nothing is shown until add().
    NotificationIcon(HWND window, UINT id, UINT callbackMessage, HICON image);
    ~NotificationIcon();
    NotificationIcon(const NotificationIcon&) = delete;
    NotificationIcon& operator=(const NotificationIcon&) = delete;

    // Asks the shell to show the icon; true when it does. A shell that
    // shows it already refuses.
    bool add();

    // A warning balloon by the icon with this title and text, each
    // shortened to what a balloon holds; true when the shell took it.
    bool showWarning(std::u16string_view title, std::u16string_view text);

private:
    NOTIFYICONDATAW m_record {};
};

} // namespace kastorel
