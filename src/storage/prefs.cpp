#include "storage/prefs.h"

#include <filesystem>
#include <mutex>

#include "storage/folders.h"

namespace storage {
namespace {

std::mutex prefsLock;  // "prefs.json"

std::string prefsPath() { return (std::filesystem::path(configDir()) / "prefs.json").string(); }

Prefs loadPrefs() {
  Prefs prefs;
  if (std::optional<std::string> text = readFile(prefsPath())) {
    Prefs decoded;
    // A damaged file keeps whatever was decoded before the damage.
    json::decode(*text, decoded);
    prefs = std::move(decoded);
  }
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
