/*
 * Reads the local date as a day key and turns a key into a day count, so that two dates can be
 * subtracted.
 */
#include "common/day_key.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "common/patterns.h"

namespace tolvik {

namespace {
std::mutex localtimeLock;  // std::localtime's shared result
}  // namespace

std::string todayKey() {
  std::time_t now = std::time(nullptr);
  char text[16] = {};
  std::lock_guard guard(localtimeLock);
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d", local);
  return text;
}

std::optional<std::int64_t> dayNumber(std::string_view key) {
  // A match guarantees ten characters with digits at the offsets read below, so digits() needs no
  // bounds checks.
  if (!matchesWhole(patterns().dayKey, key)) return std::nullopt;
  auto digits = [&](std::size_t at, std::size_t count) {
    unsigned value = 0;
    for (std::size_t k = at; k < at + count; ++k) value = value * 10 + static_cast<unsigned>(key[k] - '0');
    return value;
  };
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(digits(0, 4))),
                                         std::chrono::month(digits(5, 2)), std::chrono::day(digits(8, 2))};
  // The pattern lets 2023-02-30 through; ok() turns it away.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date).time_since_epoch().count();
}

}  // namespace tolvik
