// What wine's own notification area shows, read from the test's side: the
// windows it makes for the icons it holds and the balloon it shows for one
// of them. Wine draws the area itself (one small window per icon, a balloon
// tooltip for an icon's message) and forwards a click on an icon's window to
// the icon's owner as the icon's callback message, as the shell does.
#pragma once

#include "Capture/WindowsHandle.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace kastorel::testing {

// The windows of the icons in wine's notification area, of every process.
std::vector<HWND> wineTrayIconWindows();

// Releases `button` (WM_LBUTTONUP or WM_RBUTTONUP) over every icon there, as
// a user's click would. An icon whose owner has gone is dropped by wine.
void clickEveryWineTrayIcon(UINT button);

// The text of every balloon wine shows at this moment.
std::vector<std::wstring> shownBalloonTexts();

// Whether the shell holds the icon `id` of `window`.
bool shellHoldsIcon(HWND window, UINT id);

// Makes the shell forget that icon, as it does when it ends; true when it
// held it.
bool shellForgetsIcon(HWND window, UINT id);

// The message the shell broadcasts when it starts (again), asking every
// program to add its icons anew.
UINT taskbarCreatedMessage();

} // namespace kastorel::testing
