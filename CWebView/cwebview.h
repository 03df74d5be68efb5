/* The web view bridge: shows a page in the timeline window, a window made
 * once per process that lives on a UI thread of its own.
 *
 * ks_webview_open takes two NUL-terminated UTF-16 texts. The title is
 * accepted and not read: the window is always titled "Kastorel". The URL is
 * copied unchanged. The first call starts the UI thread, which makes the
 * window and loads the latest URL; every later call shows the window, brings
 * it to the front and loads the latest URL again (an unchanged URL reloads),
 * and an empty URL only shows the window. Closing the window hides it and
 * ends its page, memory and all, until the next call loads the page again;
 * a window that something else destroyed is made anew at the next call. The
 * window carries the program's icon and shows the timeline page's dark
 * background wherever the page has not drawn (yet). The caller never waits
 * for the UI thread, and every failure is silent. Call it from one thread
 * only. */
#ifndef KASTOREL_CWEBVIEW_H
#define KASTOREL_CWEBVIEW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void ks_webview_open(const uint16_t* titleUtf16, const uint16_t* urlUtf16);

#ifdef __cplusplus
}
#endif

#endif
