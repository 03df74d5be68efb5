// The shell's icon record and the three calls made with it. The balloon is
// a change of the shown icon that names only the balloon, so the record
// that add() gives the shell never carries it: an icon added again after
// the shell restarts comes back without the balloon.
#include "NotificationIcon.h"

#include "BalloonText.h"

#include <algorithm>
#include <string>

namespace kastorel {

namespace {

// wchar_t is a UTF-16 code unit on Windows, so the units pass as they are.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

template<std::size_t size>
void copyShortened(wchar_t (&field)[size], std::u16string_view text)
{
    const std::u16string fitting = shortenedToFit(text, size - 1);
    std::ranges::copy(fitting, field);
    field[fitting.size()] = L'\0';
}

} // namespace

NotificationIcon::NotificationIcon(HWND window, UINT id, UINT callbackMessage, HICON image)
{
    m_record.cbSize = sizeof(m_record);
    m_record.hWnd = window;
    m_record.uID = id;
    m_record.uFlags = NIF_MESSAGE | NIF_ICON;
    m_record.uCallbackMessage = callbackMessage;
    m_record.hIcon = image;
}

NotificationIcon::~NotificationIcon()
{
    Shell_NotifyIconW(NIM_DELETE, &m_record);
}

bool NotificationIcon::add()
{
    return Shell_NotifyIconW(NIM_ADD, &m_record) != FALSE;
}

bool NotificationIcon::showWarning(std::u16string_view title, std::u16string_view text)
{
    NOTIFYICONDATAW balloon {};
    balloon.cbSize = sizeof(balloon);
    balloon.hWnd = m_record.hWnd;
    balloon.uID = m_record.uID;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_WARNING;
    copyShortened(balloon.szInfoTitle, title);
    copyShortened(balloon.szInfo, text);
    return Shell_NotifyIconW(NIM_MODIFY, &balloon) != FALSE;
}

} // namespace kastorel
