#pragma once
// Windows: the notification-area icon's record of a notice, which the shell shows as a balloon
// (a toast on Windows 10 and 11). Used by notify_windows.cpp; apart so that it can be tested.
#include <windows.h>
#include <shellapi.h>

#include "platform/notify.h"

namespace platform::windows {

// The message the icon sends to its window (clicks on the balloon among them).
inline constexpr UINT balloonMessage = WM_APP + 1;
inline constexpr UINT balloonIconId = 1;

// The record that adds the icon with its balloon: the notice's title as the balloon's title and the
// icon's tip, its two lines as the text, `icon` (the logo) for both, cut where the record's fields
// end without splitting a character.
NOTIFYICONDATAW balloonData(HWND window, HICON icon, const Notice& notice);

}  // namespace platform::windows
