#include "shell/reminder.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "common/day_key.h"
#include "common/identity.h"
#include "platform/notify.h"
#include "platform/processes.h"
#include "storage/data_store.h"
#include "storage/folders.h"

namespace tolvik {
namespace {

// How long the notification's action is waited for.
constexpr auto actionWait = std::chrono::minutes(5);
constexpr std::size_t namesShown = 3;

// Rank of today's status as in the reminder order: late, unknown, soon; items that are fine
// today get none.
std::optional<int> rankOn(const storage::SummaryItem& item, std::int64_t today, std::int64_t soon) {
  // No due day means the state is unknown, which ranks between late and soon.
  if (item.due.empty()) return 1;
  std::optional<std::int64_t> due = dayNumber(item.due);
  if (!due) return std::nullopt;  // parseSummary lets no such item through
  const std::int64_t left = *due - today;
  if (left < 0) return 0;
  // Both ends count as soon: with `soon` at 7, 0 to 7 days left gives rank 2, 8 gives none, and -1
  // was already late.
  if (left <= soon) return 2;
  return std::nullopt;
}

}  // namespace

ReminderNote reminderOn(const storage::Summary& summary, std::string_view today) {
  ReminderNote note;
  std::optional<std::int64_t> day = dayNumber(today);
  // An unreadable day gives a count of 0, which remind takes as nothing to show.
  if (!day) return note;
  struct Due {
    int rank;
    const storage::SummaryItem* item;
  };
  std::vector<Due> due;
  for (const storage::SummaryItem& item : summary.items) {
    if (std::optional<int> rank = rankOn(item, *day, summary.soon)) due.push_back({*rank, &item});
  }
  // Unknown items all have an empty due day, so they tie here and only the stable sort keeps their
  // order.
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.item->due < b.item->due;
  });
  // Counts every item found, not just the named ones: five items give a count of 5 and three
  // names.
  note.count = due.size();
  for (std::size_t k = 0; k < due.size() && k < namesShown; ++k) note.names.push_back(due[k].item->name);
  return note;
}

std::string reminderText(const ReminderNote& note) {
  // Hebrew says one and two in words of their own, as the window does
  const std::string items = note.count == 1 ? "פריט אחד" : note.count == 2 ? "שני פריטים" : std::to_string(note.count) + " פריטים";
  return "🔔 יש " + items + " שכדאי לבדוק.";
}

std::string reminderDetail(const ReminderNote& note) {
  std::string detail;
  for (const std::string& name : note.names) {
    if (!detail.empty()) detail += ", ";
    detail += name;
  }
  return detail;
}

int remind(const PageTexts& texts) {
  const std::string today = todayKey();
  if (storage::remindedDay() == today) return 0;
  std::optional<storage::Summary> summary = storage::loadSummary();
  if (!summary) return 0;
  const ReminderNote note = reminderOn(*summary, today);
  if (note.count == 0) return 0;

  platform::Notice notice;
  notice.title = std::string(appTitle);
  notice.text = reminderText(note);
  notice.detail = reminderDetail(note);
  notice.action = "לפתוח";
  notice.iconPng = texts.logoPNG;
  notice.iconFolder = storage::readyLocalDir();
  // Shown: not again today, whatever comes of it.
  notice.shown = [&today] { (void)storage::markReminded(today); };
  const platform::NoticeEnd end = platform::showNotice(notice, actionWait);
  if (end == platform::NoticeEnd::acted) platform::startProgram(platform::selfPath(), {});
  return 0;
}

}  // namespace tolvik
