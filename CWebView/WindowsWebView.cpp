// The web view bridge of the Windows build: no embedded web view is
// available to it, so the page opens in the user's default browser, which
// keeps the page's own window. The bridge writes nothing itself; the shell
// decides which program shows the URL.
//
// Starting a browser can take a while and may wait on the shell's
// conversations with it, so each opening runs on a short-lived thread of
// its own: the caller, the notification-area icon's thread, never waits.
#include "cwebview.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <thread>

namespace {

void openInDefaultBrowser(const std::wstring& url)
{
    // The shell's handlers expect a single-threaded apartment, and old
    // DDE-based ones are of no use here.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(joined))
        CoUninitialize();
}

} // namespace

extern "C" void ks_webview_open(const uint16_t*, const uint16_t* urlUtf16)
{
    static_assert(sizeof(wchar_t) == sizeof(uint16_t));
    std::wstring url(reinterpret_cast<const wchar_t*>(urlUtf16));
    // Without a window to show, an empty URL leaves nothing to do.
    if (url.empty())
        return;
    try {
        std::thread(openInDefaultBrowser, std::move(url)).detach();
    } catch (...) {
        // No thread: the page is not shown this time, and nobody is told.
    }
}
