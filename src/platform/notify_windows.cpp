// Notifications on Windows: a notification-area icon of our own with a balloon (Shell_NotifyIconW,
// NIF_INFO), which Windows 10 and 11 show as a toast. A click on the balloon, or on the icon, is
// the action; a balloon has no buttons, so the action's label is not shown. The wait ends at its
// limit, on the action, when the hidden window is closed (WM_CLOSE, as tools that close programs
// before an update send it) or when the installer's helper sets the reminder's quit event. The user
// and shell libraries are loaded only here, so that a start of the server never loads them.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "platform/balloon_windows.h"
#include "platform/notify.h"
#include "platform/reminder_quit_windows.h"
#include "platform/text_windows.h"

namespace platform {
namespace windows {
namespace {

// Copies `text` into a fixed field of `size` units with its terminating zero, cut short where it
// does not fit, never between the two halves of a surrogate pair.
template <std::size_t size>
void copyField(wchar_t (&field)[size], const std::wstring& text) {
  std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  text.copy(field, length);
  field[length] = L'\0';
}

}  // namespace

NOTIFYICONDATAW balloonData(HWND window, HICON icon, const Notice& notice) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = balloonIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO | NIF_SHOWTIP;
  data.uCallbackMessage = balloonMessage;
  data.hIcon = icon;
  copyField(data.szTip, wide(notice.title));
  copyField(data.szInfoTitle, wide(notice.title));
  copyField(data.szInfo, wide(notice.detail.empty() ? notice.text : notice.text + "\n" + notice.detail));
  data.uVersion = NOTIFYICON_VERSION_4;
  data.dwInfoFlags = icon ? NIIF_USER | NIIF_LARGE_ICON : NIIF_INFO;
  data.hBalloonIcon = icon;
  return data;
}

namespace {

// The system procedures of a notice, looked up by name in the system's own libraries.
struct Desktop {
  decltype(&::RegisterClassExW) registerClass = nullptr;
  decltype(&::CreateWindowExW) createWindow = nullptr;
  decltype(&::DestroyWindow) destroyWindow = nullptr;
  decltype(&::DefWindowProcW) defaultProcedure = nullptr;
  decltype(&::PeekMessageW) peekMessage = nullptr;
  decltype(&::MsgWaitForMultipleObjectsEx) waitForMessages = nullptr;
  decltype(&::TranslateMessage) translateMessage = nullptr;
  decltype(&::DispatchMessageW) dispatchMessage = nullptr;
  decltype(&::PostQuitMessage) postQuit = nullptr;
  decltype(&::SetWindowLongPtrW) setWindowLong = nullptr;
  decltype(&::GetWindowLongPtrW) getWindowLong = nullptr;
  decltype(&::CreateIconFromResourceEx) createIcon = nullptr;
  decltype(&::DestroyIcon) destroyIcon = nullptr;
  decltype(&::Shell_NotifyIconW) notifyIcon = nullptr;

  bool complete() const {
    return registerClass && createWindow && destroyWindow && defaultProcedure && peekMessage && waitForMessages &&
           translateMessage && dispatchMessage && postQuit && setWindowLong && getWindowLong && createIcon &&
           destroyIcon && notifyIcon;
  }
};

template <class F>
void bind(F& target, HMODULE module, const char* name) {
  if (module) target = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

const Desktop& desktop() {
  static const Desktop procedures = [] {
    Desktop d;
    HMODULE user = ::LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    HMODULE shell = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    bind(d.registerClass, user, "RegisterClassExW");
    bind(d.createWindow, user, "CreateWindowExW");
    bind(d.destroyWindow, user, "DestroyWindow");
    bind(d.defaultProcedure, user, "DefWindowProcW");
    bind(d.peekMessage, user, "PeekMessageW");
    bind(d.waitForMessages, user, "MsgWaitForMultipleObjectsEx");
    bind(d.translateMessage, user, "TranslateMessage");
    bind(d.dispatchMessage, user, "DispatchMessageW");
    bind(d.postQuit, user, "PostQuitMessage");
    bind(d.setWindowLong, user, "SetWindowLongPtrW");
    bind(d.getWindowLong, user, "GetWindowLongPtrW");
    bind(d.createIcon, user, "CreateIconFromResourceEx");
    bind(d.destroyIcon, user, "DestroyIcon");
    bind(d.notifyIcon, shell, "Shell_NotifyIconW");
    return d;
  }();
  return procedures;
}

struct Waiting {
  bool acted = false;
};

LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == balloonMessage) {
    // NOTIFYICON_VERSION_4: the event is in the low word of lParam
    const UINT event = LOWORD(lParam);
    if (event == NIN_BALLOONUSERCLICK || event == NIN_SELECT || event == NIN_KEYSELECT || event == WM_LBUTTONUP) {
      if (auto* waiting = reinterpret_cast<Waiting*>(desktop().getWindowLong(window, GWLP_USERDATA)))
        waiting->acted = true;
      desktop().postQuit(0);
    }
    return 0;
  }
  // Closed from outside: the wait ends, and the window goes with the notice after it.
  if (message == WM_CLOSE || message == WM_DESTROY) {
    if (desktop().getWindowLong(window, GWLP_USERDATA)) desktop().postQuit(0);
    return 0;
  }
  return desktop().defaultProcedure(window, message, wParam, lParam);
}

// The logo as an icon: a PNG is a valid icon resource since Windows Vista.
HICON logoIcon(std::string_view png) {
  if (png.empty()) return nullptr;
  return desktop().createIcon(reinterpret_cast<PBYTE>(const_cast<char*>(png.data())),
                              static_cast<DWORD>(png.size()), TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
}

// Runs the thread's messages until the window's procedure ends the wait (WM_QUIT), `quit` is set,
// or `wait` has passed; the limit is kept here, so it holds whatever becomes of the window.
void waitForNoticeEnd(HANDLE quit, std::chrono::milliseconds wait) {
  const Desktop& d = desktop();
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait;
  for (;;) {
    MSG message;
    while (d.peekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      d.translateMessage(&message);
      d.dispatchMessage(&message);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    const DWORD step = static_cast<DWORD>(std::min<long long>(left, 60000));
    const DWORD woke = d.waitForMessages(quit ? 1 : 0, quit ? &quit : nullptr, step, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (quit && woke == WAIT_OBJECT_0) return;
    if (woke == WAIT_FAILED) return;
  }
}

}  // namespace

NoticeEnd runNoticeWindow(std::chrono::milliseconds wait, const NoticeSteps& steps) {
  const Desktop& d = desktop();
  if (!d.complete()) return NoticeEnd::notShown;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = onMessage;
  type.hInstance = instance;
  type.lpszClassName = noticeWindowClass;
  if (!d.registerClass(&type) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return NoticeEnd::notShown;
  // A window that is never shown, to receive the icon's messages.
  HWND window = d.createWindow(0, type.lpszClassName, L"Tolvik", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                               instance, nullptr);
  if (!window) return NoticeEnd::notShown;
  Waiting waiting;
  d.setWindowLong(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&waiting));
  NoticeEnd end = NoticeEnd::notShown;
  // Made before the notice shows, so that the helper that finds a notice finds its event too.
  HANDLE quit = openReminderQuitEvent();
  if (steps.show(window)) {
    waitForNoticeEnd(quit, wait);
    steps.hide(window);
    end = waiting.acted ? NoticeEnd::acted : NoticeEnd::ended;
  }
  // Destroyed by us: no longer a wait to end.
  d.setWindowLong(window, GWLP_USERDATA, 0);
  d.destroyWindow(window);
  // Last: the helper that set the event waits until it is let go.
  if (quit) ::CloseHandle(quit);
  return end;
}

}  // namespace windows

NoticeEnd showNotice(const Notice& notice, std::chrono::milliseconds wait) {
  const windows::Desktop& d = windows::desktop();
  if (!d.complete()) return NoticeEnd::notShown;
  HICON icon = windows::logoIcon(notice.iconPng);
  windows::NoticeSteps steps;
  steps.show = [&](HWND window) {
    NOTIFYICONDATAW data = windows::balloonData(window, icon, notice);
    if (!d.notifyIcon(NIM_ADD, &data)) return false;
    d.notifyIcon(NIM_SETVERSION, &data);
    if (notice.shown) notice.shown();
    return true;
  };
  steps.hide = [&](HWND window) {
    NOTIFYICONDATAW gone{};
    gone.cbSize = sizeof gone;
    gone.hWnd = window;
    gone.uID = windows::balloonIconId;
    d.notifyIcon(NIM_DELETE, &gone);
  };
  const NoticeEnd end = windows::runNoticeWindow(wait, steps);
  if (icon) d.destroyIcon(icon);
  return end;
}

}  // namespace platform
