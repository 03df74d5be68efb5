// The web view bridge of the Windows build: no embedded web view is
// available to it, so the page opens in the user's default browser, which
// keeps the page's own window. The bridge writes nothing itself; the shell
// decides which program shows the URL.
//
// A file URL goes to the shell as the file's path. The shell reads a file
// URL's percent escapes back one byte to one character, not as UTF-8, so it
// would look for a page whose folder holds letters beyond ASCII (a profile
// folder such as C:\Users\Zoë) under a name that does not exist, and open
// nothing. By its path the page opens with the program of its file type.
//
// Starting a browser can take a while and may wait on the shell's
// conversations with it, so each opening runs on a short-lived thread of
// its own: the caller, the notification-area icon's thread, never waits.
#include "cwebview.h"

#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

int hexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

// The path of a "file:///" URL (a drive path, or "file://///" and a UNC
// path), its escapes read as UTF-8; nothing for any other URL, or for one
// whose escapes, query or fragment leave its path in doubt.
std::optional<std::wstring> localPathOf(const std::wstring& url)
{
    constexpr std::wstring_view prefix = L"file:///";
    if (url.size() <= prefix.size() || CompareStringOrdinal(url.c_str(), int(prefix.size()), prefix.data(),
                                           int(prefix.size()), TRUE) != CSTR_EQUAL)
        return std::nullopt;

    std::string utf8;
    for (std::size_t i = prefix.size(); i < url.size(); ++i) {
        const wchar_t c = url[i];
        if (c == L'%') {
            const int high = i + 2 < url.size() ? hexValue(url[i + 1]) : -1;
            const int low = high >= 0 ? hexValue(url[i + 2]) : -1;
            if (low < 0)
                return std::nullopt;
            utf8 += char(high * 16 + low);
            i += 2;
        } else if (c == L'?' || c == L'#' || c == 0 || c > 0x7F) {
            return std::nullopt;
        } else {
            utf8 += c == L'/' ? '\\' : char(c);
        }
    }
    if (utf8.find('\0') != std::string::npos)
        return std::nullopt;

    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring path(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), path.data(), length);
    return path;
}

void openInDefaultBrowser(const std::wstring& target)
{
    // The shell's handlers expect a single-threaded apartment, and old
    // DDE-based ones are of no use here.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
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
        std::wstring target = localPathOf(url).value_or(std::move(url));
        std::thread(openInDefaultBrowser, std::move(target)).detach();
    } catch (...) {
        // No thread: the page is not shown this time, and nobody is told.
    }
}
