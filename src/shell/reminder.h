#pragma once
// `tolvik --remind`, the check at log-in: reads the summary the window stored, and when items are
// late, of unknown state or coming up today, shows one notification of the system (at most one a
// day) whose action starts Tolvik as usual.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page.h"
#include "storage/remind_file.h"

namespace tolvik {

// What a reminder on `today` says: how many items to look at, and the first few of them.
struct ReminderNote {
  std::size_t count = 0;
  std::vector<std::string> names;  // at most three, in reminder order
};

// The items that are, on `today` (a day key), late, unknown, or due within the summary's "soon"
// days. The summary holds the reminder order of the day it was saved; sorting it again, stably,
// by today's status rank (late, unknown, soon) and then by due day gives today's reminder order,
// since items of one due day always share a status and keep their order from the register.
ReminderNote reminderOn(const storage::Summary& summary, std::string_view today);

// The notification's two lines: "🔔 יש N פריטים שכדאי לבדוק." and the names joined by ", ".
std::string reminderText(const ReminderNote& note);
std::string reminderDetail(const ReminderNote& note);

// The whole run of `tolvik --remind`; gives the process's exit code (always 0: a reminder that
// cannot be shown ends quietly).
int remind(const PageTexts& texts);

}  // namespace tolvik
