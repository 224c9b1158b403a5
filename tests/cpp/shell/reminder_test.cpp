// What the check at log-in counts and names on a given day, from a stored summary.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/reminder.h"

namespace {

storage::Summary summary(std::int64_t soon, std::vector<storage::SummaryItem> items) {
  storage::Summary s;
  s.soon = soon;
  s.items = std::move(items);
  return s;
}

TEST(Reminder, CountsLateUnknownAndSoonOfTheDay) {
  // soon is 10 days; today 2025-03-10
  const storage::Summary s = summary(10, {{"2025-02-01", "late"},
                                          {"", "unknown"},
                                          {"2025-03-10", "today"},
                                          {"2025-03-20", "last soon day"},
                                          {"2025-03-21", "one day more"},
                                          {"2025-03-09", "yesterday"}});
  tolvik::ReminderNote note = tolvik::reminderOn(s, "2025-03-10");
  EXPECT_EQ(note.count, 5u);
  EXPECT_EQ(note.names, (std::vector<std::string>{"late", "yesterday", "unknown"}));
  EXPECT_EQ(tolvik::reminderText(note), "🔔 יש 5 פריטים שכדאי לבדוק.");
  for (const auto& [count, text] : std::vector<std::pair<std::size_t, std::string>>{
           {1, "🔔 יש פריט אחד שכדאי לבדוק."}, {2, "🔔 יש שני פריטים שכדאי לבדוק."}, {3, "🔔 יש 3 פריטים שכדאי לבדוק."}}) {
    tolvik::ReminderNote n;
    n.count = count;
    EXPECT_EQ(tolvik::reminderText(n), text);
  }
  EXPECT_EQ(tolvik::reminderDetail(note), "late, yesterday, unknown");

  // with soon 0 only today's comes up
  EXPECT_EQ(tolvik::reminderOn(summary(0, s.items), "2025-03-10").count, 4u);
  // nothing due: nothing to say
  EXPECT_EQ(tolvik::reminderOn(summary(60, {{"2026-01-01", "ok"}}), "2025-03-10").count, 0u);
  EXPECT_EQ(tolvik::reminderOn(summary(60, {}), "2025-03-10").count, 0u);
}

TEST(Reminder, OrderOfTheDayFromTheOrderOfTheSave) {
  // Saved a year earlier: soon, then two that were fine; months later all three are late and
  // the one due first leads. Items of one due day keep the register's order.
  const storage::Summary s = summary(30, {{"", "unknown"},
                                          {"2024-04-01", "soon then"},
                                          {"2024-06-01", "fine then, b"},
                                          {"2024-05-01", "fine then, first due"},
                                          {"2024-06-01", "fine then, c"}});
  tolvik::ReminderNote note = tolvik::reminderOn(s, "2025-01-01");
  EXPECT_EQ(note.count, 5u);
  EXPECT_EQ(note.names, (std::vector<std::string>{"soon then", "fine then, first due", "fine then, b"}));
  EXPECT_EQ(tolvik::reminderOn(s, "2024-06-01").names,
            (std::vector<std::string>{"soon then", "fine then, first due", "unknown"}));
}

TEST(Reminder, CountsDaysAcrossMonthsAndLeapDays) {
  const storage::Summary s = summary(1, {{"2024-03-01", "a"}});
  EXPECT_EQ(tolvik::reminderOn(s, "2024-02-28").count, 0u);  // two days: 29 February lies between
  EXPECT_EQ(tolvik::reminderOn(s, "2024-02-29").count, 1u);
  EXPECT_EQ(tolvik::reminderOn(s, "2024-03-02").count, 1u);  // late
  EXPECT_EQ(tolvik::reminderOn(s, "not a day").count, 0u);
}

}  // namespace
