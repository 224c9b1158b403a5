#include "storage/prefs.h"

#include <filesystem>
#include <mutex>

#include "platform/paths.h"
#include "storage/folders.h"

namespace storage {
namespace {

std::mutex prefsLock;  // "prefs.json"

std::string prefsPath() { return platform::utf8FromPath(platform::pathFromUtf8(configDir()) / "prefs.json"); }

// The members of "prefs.json" as they stand, each read on its own.
struct StoredPrefs {
  json::Raw accepted;
  json::Raw seen;
};
json::Fields describe(StoredPrefs& p) { return {{"accepted", p.accepted}, {"seen", p.seen}}; }

// A file that is not one whole JSON object gives empty preferences; in one that is, a member of the
// wrong type is skipped and the others are kept.
Prefs loadPrefs() {
  Prefs prefs;
  std::optional<std::string> text = readFile(prefsPath());
  StoredPrefs stored;
  if (!text || !json::isValid(*text) || !json::decode(*text, stored)) return prefs;
  if (stored.accepted.present && !json::decodeValue(stored.accepted.text, prefs.accepted)) prefs.accepted = false;
  if (stored.seen.present && !json::decodeValue(stored.seen.text, prefs.seen)) prefs.seen.clear();
  return prefs;
}

}  // namespace

std::string prefsFileText(const Prefs& prefs) {
  std::string text = "{\n \"accepted\": ";
  text += prefs.accepted ? "true" : "false";
  if (!prefs.seen.empty()) {
    text += ",\n \"seen\": {";
    bool first = true;
    for (const auto& [id, closed] : prefs.seen) {
      text += first ? "\n  " : ",\n  ";
      first = false;
      json::appendString(text, id);
      text += closed ? ": true" : ": false";
    }
    text += "\n }";
  }
  text += "\n}";
  return text;
}

Prefs readPrefs() {
  std::lock_guard guard(prefsLock);
  return loadPrefs();
}

tolvik::Status updatePrefs(const std::function<void(Prefs&)>& change) {
  std::lock_guard guard(prefsLock);
  Prefs prefs = loadPrefs();
  change(prefs);
  return writeFileSafe(prefsPath(), prefsFileText(prefs));
}

void writePrefs(json::Writer& out, const Prefs& prefs) {
  out.beginObject().key("accepted").boolean(prefs.accepted);
  if (!prefs.seen.empty()) out.key("seen").boolMap(prefs.seen);
  out.endObject();
}

}  // namespace storage
