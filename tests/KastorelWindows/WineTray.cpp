// Reading wine's notification area. The names are those of wine's own
// window classes; a balloon is a tooltip window in the balloon style, whose
// text a WM_GETTEXT gives back across processes.
#include "WineTray.h"

#include <commctrl.h>

namespace kastorel::testing {

namespace {

std::wstring classOf(HWND window)
{
    wchar_t name[64] {};
    GetClassNameW(window, name, 64);
    return name;
}

BOOL CALLBACK collectBalloon(HWND window, LPARAM found)
{
    if (classOf(window) != L"tooltips_class32" || !IsWindowVisible(window)
        || (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON) == 0)
        return TRUE;
    wchar_t text[1024] {};
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
            &length))
        reinterpret_cast<std::vector<std::wstring>*>(found)->emplace_back(text, length);
    return TRUE;
}

// The record that names an icon, and nothing else.
NOTIFYICONDATAW iconNamed(HWND window, UINT id)
{
    NOTIFYICONDATAW icon {};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = id;
    return icon;
}

} // namespace

std::vector<HWND> wineTrayIconWindows()
{
    std::vector<HWND> icons;
    for (HWND area = nullptr; (area = FindWindowExW(nullptr, area, L"__winex11_standalone_tray", nullptr));) {
        for (HWND icon = nullptr; (icon = FindWindowExW(area, icon, L"__winex11_tray_icon", nullptr));)
            icons.push_back(icon);
    }
    return icons;
}

void clickEveryWineTrayIcon(UINT button)
{
    for (const HWND icon : wineTrayIconWindows())
        PostMessageW(icon, button, 0, MAKELPARAM(4, 4));
}

std::vector<std::wstring> shownBalloonTexts()
{
    std::vector<std::wstring> texts;
    EnumWindows(collectBalloon, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool shellHoldsIcon(HWND window, UINT id)
{
    // A change that changes nothing succeeds only for an icon the shell has.
    NOTIFYICONDATAW icon = iconNamed(window, id);
    return Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
}

bool shellForgetsIcon(HWND window, UINT id)
{
    NOTIFYICONDATAW icon = iconNamed(window, id);
    return Shell_NotifyIconW(NIM_DELETE, &icon) != FALSE;
}

UINT taskbarCreatedMessage()
{
    return RegisterWindowMessageW(L"TaskbarCreated");
}

} // namespace kastorel::testing
