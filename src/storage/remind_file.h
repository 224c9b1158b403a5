#pragma once
// The reminder's files in the configuration folder: "remind.json", the summary of the register
// that the window sends after each save (every item in use with its due day, in reminder order,
// and the settings' "soon" days), and "reminded.json", the day the last reminder was shown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

namespace storage {

// Bounds of a summary: the register's own limits (5,000 items; a name is an item's title and its
// owner's name, well under 200 characters) with room to spare.
inline constexpr std::size_t summaryMaxBytes = 4 * 1024 * 1024;
inline constexpr std::size_t summaryMaxItems = 5000;
inline constexpr std::size_t summaryMaxNameBytes = 800;

struct SummaryItem {
  std::string due;   // day key of the next check; empty when its state is unknown
  std::string name;  // the name the window shows
};

struct Summary {
  std::int64_t soon = 0;  // days before the due day that an item is coming up
  std::vector<SummaryItem> items;  // in reminder order as of the save
  std::optional<std::int64_t> revision;  // the register's revision it was made from, when named
};

// The summary in `text`: one JSON object {"soon": whole number 0..365, "items": [{"due": day key
// or null, "name": text of 1..summaryMaxNameBytes bytes}, ...], "revision": whole number, may be
// left out} of at most summaryMaxItems items and summaryMaxBytes bytes. Nothing when it is not of
// that shape.
std::optional<Summary> parseSummary(std::string_view text);

std::string summaryPath();   // configDir / "remind.json"
std::string remindedPath();  // configDir / "reminded.json"

// Stores the summary's text as it is (the caller has checked its shape: `summary`) with the safe
// writer, unless the stored one was made from a later revision of the register: a window's older
// summary never replaces a newer one (then staleSummaryMessage, and nothing is written).
inline constexpr std::string_view staleSummaryMessage = "הרשימה שונתה בינתיים בחלון אחר של התוכנה.";
tolvik::Status saveSummary(std::string_view text, const Summary& summary);
// The stored summary; nothing when it is missing, damaged or not of the summary's shape.
std::optional<Summary> loadSummary();

// The day a reminder was last shown ("" when none), and recording it.
std::string remindedDay();
tolvik::Status markReminded(std::string_view day);

}  // namespace storage
