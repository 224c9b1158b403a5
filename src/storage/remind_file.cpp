/*
 * Checks, stores and reads back two small JSON files in the configuration folder. A summary passes
 * through parseSummary both when it arrives and when it is loaded, so a damaged file counts as no
 * summary. Decoding goes in two steps: records keep some members as raw text, then each is checked
 * and converted. saveSummary compares revisions with the stored file before replacing it.
 */
#include "storage/remind_file.h"

#include <filesystem>
#include <mutex>

#include "common/day_key.h"
#include "json/json.h"
#include "platform/paths.h"
#include "storage/folders.h"

namespace storage {
namespace {

std::string inConfig(std::string_view name) {
  return platform::utf8FromPath(platform::pathFromUtf8(configDir()) / platform::pathFromUtf8(name));
}

// The members as sent: "due" as its text, since a missing one and a null one differ here; "name"
// read straight into its text (missing, null and empty are all refused alike).
struct ItemRecord {
  json::Raw due;
  std::string name;
};
json::Fields describe(ItemRecord& r) { return {{"due", r.due}, {"name", r.name}}; }

struct SummaryRecord {
  json::Raw soon;
  std::optional<std::vector<ItemRecord>> items;
  json::Raw revision;
};
json::Fields describe(SummaryRecord& r) { return {{"soon", r.soon}, {"items", r.items}, {"revision", r.revision}}; }

// loadSummary takes no lock, so saveSummary can call it while holding this one; locking there too
// would deadlock, as the mutex is not recursive.
std::mutex summaryLock;  // a summary's comparison with the stored one, and its writing

struct RemindedRecord {
  std::string day;
};
json::Fields describe(RemindedRecord& r) { return {{"day", r.day}}; }

bool readItem(ItemRecord& record, SummaryItem& item) {
  if (!record.due.present || record.name.empty() || record.name.size() > summaryMaxNameBytes) return false;
  // A null "due" is accepted and leaves item.due empty, the mark of an unknown state; other values
  // must be text that dayNumber accepts.
  if (record.due.text != "null") {
    if (!json::decodeValue(record.due.text, item.due) || !tolvik::dayNumber(item.due)) return false;
  }
  item.name = std::move(record.name);
  return true;
}

}  // namespace

std::optional<Summary> parseSummary(std::string_view text) {
  if (text.size() > summaryMaxBytes) return std::nullopt;
  std::optional<std::string_view> value = json::firstValue(text);
  if (!value || value->empty() || value->front() != '{') return std::nullopt;
  SummaryRecord record;
  // The list is optional in the record so that a missing one is refused while an empty one still
  // makes a valid summary.
  if (!json::decode(*value, record) || !record.soon.present || !record.items) return std::nullopt;
  if (record.items->size() > summaryMaxItems) return std::nullopt;
  Summary summary;
  if (!json::decodeValue(record.soon.text, summary.soon) || record.soon.text == "null" || summary.soon < 0 ||
      summary.soon > 365) {
    return std::nullopt;
  }
  if (record.revision.present) {
    std::int64_t revision = 0;
    if (record.revision.text == "null" || !json::decodeValue(record.revision.text, revision)) return std::nullopt;
    summary.revision = revision;
  }
  summary.items.resize(record.items->size());
  for (std::size_t k = 0; k < record.items->size(); ++k) {
    // One bad item refuses the whole summary, so a caller never gets a shortened list.
    if (!readItem((*record.items)[k], summary.items[k])) return std::nullopt;
  }
  return summary;
}

std::string summaryPath() { return inConfig("remind.json"); }
std::string remindedPath() { return inConfig("reminded.json"); }

tolvik::Status saveSummary(std::string_view text, const Summary& summary) {
  std::lock_guard guard(summaryLock);
  // Only a strictly lower revision is refused: with 7 stored, 6 fails, while 7 or 8 is written.
  // When either side names no revision, or nothing readable is stored, the new text is written.
  if (std::optional<Summary> stored = loadSummary(); stored && stored->revision && summary.revision &&
                                                     *summary.revision < *stored->revision) {
    return tolvik::Failure{std::string(staleSummaryMessage)};
  }
  return writeFileSafe(summaryPath(), text);
}

std::optional<Summary> loadSummary() {
  std::optional<std::string> text = readFile(summaryPath());
  if (!text || !json::isValid(*text)) return std::nullopt;
  return parseSummary(*text);
}

std::string remindedDay() {
  std::optional<std::string> text = readFile(remindedPath());
  RemindedRecord record;
  // A damaged file gives the same empty text as a missing one, so callers see only a valid day or
  // none.
  if (!text || !json::decode(*text, record) || !tolvik::dayNumber(record.day)) return {};
  return record.day;
}

tolvik::Status markReminded(std::string_view day) {
  json::Writer out;
  out.beginObject().key("day").string(day).endObject();
  return writeFileSafe(remindedPath(), out.text());
}

}  // namespace storage
