// An allow-list rather than a list of what to drop: an action a later WebKit
// adds stays out until someone has seen it work here.
#include "WebKitGtkContextMenu.h"

#include <webkit2/webkit2.h>

namespace kastorel::webview {

namespace {

bool worksOnTheTimeline(WebKitContextMenuAction action)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    // The search field's own.
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        return true;
    default:
        return false;
    }
}

} // namespace

bool keepWhatWorksOnTheTimeline(WebKitContextMenu* menu)
{
    // Items are looked at from the first; `previousWasSeparator` starts true
    // so that a leading separator goes too.
    bool previousWasSeparator = true;
    for (guint position = 0; position < webkit_context_menu_get_n_items(menu);) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, position);
        const bool separator = webkit_context_menu_item_is_separator(item);
        const bool keep = separator ? !previousWasSeparator
                                    : worksOnTheTimeline(webkit_context_menu_item_get_stock_action(item));
        if (!keep) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        previousWasSeparator = separator;
        ++position;
    }
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        WebKitContextMenuItem* last = webkit_context_menu_last(menu);
        if (webkit_context_menu_item_is_separator(last))
            webkit_context_menu_remove(menu, last);
    }
    return webkit_context_menu_get_n_items(menu) > 0;
}

} // namespace kastorel::webview
