#include "platform/reminder_quit_windows.h"

#include <thread>

#include "platform/account_windows.h"

namespace platform::windows {

std::wstring reminderQuitEventName() { return L"Local\\VorlenTolvik.remind." + currentUserSid(); }

HANDLE openReminderQuitEvent() { return ::CreateEventW(nullptr, TRUE, FALSE, reminderQuitEventName().c_str()); }

bool endRunningReminders(std::chrono::milliseconds limit) {
  const std::wstring name = reminderQuitEventName();
  HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (!event) return true;  // no reminder holds it
  ::SetEvent(event);
  ::CloseHandle(event);
  // The event lives while a reminder holds it, and goes with the last one's end.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    HANDLE still = ::OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (!still) return true;
    ::CloseHandle(still);
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace platform::windows
