#pragma once
// The user's preferences ("prefs.json"): terms accepted and announcements closed. Every read and
// every read-modify-write of the file goes through these functions, which hold the file's lock.
#include <functional>
#include <map>
#include <string>

#include "common/outcome.h"
#include "json/json.h"

namespace storage {

struct Prefs {
  bool accepted = false;
  std::map<std::string, bool> seen;  // announcement id -> closed
};
inline json::Fields describe(Prefs& p) { return {{"accepted", p.accepted}, {"seen", p.seen}}; }

// The preferences as stored; empty preferences when the file is missing or damaged.
Prefs readPrefs();
// Reads, changes with `change`, and writes back, all under the preferences lock.
tolvik::Status updatePrefs(const std::function<void(Prefs&)>& change);
// Writes `prefs` into a reply as {"accepted":…,"seen":{…}}, "seen" left out when empty.
void writePrefs(json::Writer& out, const Prefs& prefs);

}  // namespace storage
