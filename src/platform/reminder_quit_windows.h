#pragma once
// Windows: telling a running reminder at log-in (tolvik --remind) to end. It binds no port, so the
// installer's helper cannot ask it the way it asks the server; it waits on a named event instead,
// which the helper sets. The name lies in the session's own namespace ("Local\") and carries the
// account's security id, so one account's helper never reaches another account's reminder.
#include <windows.h>

#include <chrono>
#include <string>

namespace platform::windows {

std::wstring reminderQuitEventName();

// The event a reminder waits on beside its notice (manual reset: every reminder of the account
// sees it); null when it can't be made. The caller closes it.
HANDLE openReminderQuitEvent();

// Tells every running reminder of this account to end and waits, at most `limit`, until none runs.
// True when none runs any more (or none ran).
bool endRunningReminders(std::chrono::milliseconds limit);

}  // namespace platform::windows
