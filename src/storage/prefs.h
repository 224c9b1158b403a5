#pragma once
// The user's preferences ("prefs.json"): terms accepted, announcements closed, and the answer about
// the reminder at log-in. Every read and
// every read-modify-write of the file goes through these functions, which hold the file's lock
// (prefsLock) for the whole step.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/outcome.h"
#include "json/json.h"

namespace storage {

struct Prefs {
  bool accepted = false;
  std::map<std::string, bool> seen;  // announcement id -> closed; false values are kept as stored
  std::optional<bool> remind;        // the reminder at log-in is on; nothing until the user answers
};
inline json::Fields describe(Prefs& p) { return {{"accepted", p.accepted}, {"seen", p.seen}}; }

// The preferences as stored; empty preferences when the file is missing or is not one whole JSON
// object, and without a member that has the wrong type.
Prefs readPrefs();
// Reads, changes with `change`, and writes back, all under the preferences lock. The file is
// written also when `change` changes nothing. A failure carries the platform's message.
tolvik::Status updatePrefs(const std::function<void(Prefs&)>& change);
// Writes `prefs` into a reply as {"accepted":…,"remind":…,"seen":{…}}, "remind" left out until
// answered and "seen" when empty.
void writePrefs(json::Writer& out, const Prefs& prefs);

// The stored form of "prefs.json": one member per line, one more space per nesting level, ": "
// after each name, "remind" when answered, the ids of "seen" in ascending byte order (left out when
// empty), no line break after the closing brace.
std::string prefsFileText(const Prefs& prefs);

}  // namespace storage
