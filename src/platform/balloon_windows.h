#pragma once
// Windows: the notification-area icon's record of a notice, which the shell shows as a balloon
// (a toast on Windows 10 and 11), and the hidden window that waits for it. Used by
// notify_windows.cpp; apart so that they can be tested without a notification area.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <functional>

#include "platform/notify.h"

namespace platform::windows {

// The message the icon sends to its window (clicks on the balloon among them).
inline constexpr UINT balloonMessage = WM_APP + 1;
inline constexpr UINT balloonIconId = 1;

// The record that adds the icon with its balloon: the notice's title as the balloon's title and the
// icon's tip, its two lines as the text, `icon` (the logo) for both, cut where the record's fields
// end without splitting a character.
NOTIFYICONDATAW balloonData(HWND window, HICON icon, const Notice& notice);

// The class of the notice's hidden window.
inline constexpr const wchar_t* noticeWindowClass = L"TolvikReminder";

// What puts the notice on screen for the hidden window (false: it could not) and takes it away.
struct NoticeSteps {
  std::function<bool(HWND)> show;
  std::function<void(HWND)> hide;
};
// Makes the hidden window, shows the notice for it and waits until the user acts (a click on the
// balloon or the icon), the window is closed (WM_CLOSE or WM_DESTROY), the reminder's quit event is
// set, or `wait` has passed, whichever comes first; the limit does not depend on the window. Then
// hides the notice and destroys the window.
NoticeEnd runNoticeWindow(std::chrono::milliseconds wait, const NoticeSteps& steps);

}  // namespace platform::windows
