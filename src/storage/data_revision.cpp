#include "storage/data_revision.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/paths.h"
#include "json/json.h"
#include "storage/folders.h"
#include "storage/reservations.h"

namespace storage {
namespace fs = std::filesystem;
namespace {

// A file's path, size and time of change: when these are as our last save left them, the file is
// that save, and reading it again to learn whether it is damaged can be skipped.
struct FileMark {
  std::string path;
  std::uintmax_t size = 0;
  fs::file_time_type changed{};
  bool operator==(const FileMark&) const = default;
};

FileMark markOf(const std::string& path) {
  FileMark mark{path};
  std::error_code error;
  const fs::path name = platform::pathFromUtf8(path);
  mark.size = fs::file_size(name, error);
  if (!error) mark.changed = fs::last_write_time(name, error);
  if (error) mark = FileMark{};
  return mark;
}

struct RevisionState {
  std::int64_t number = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  std::string lastWindow;     // the window whose save made `number`; empty when none did
  std::uint64_t lastSequence = 0;  // that save's number among the window's saves
  std::int64_t windowRunFrom = 0;  // the revision before that window's unbroken run of saves
  FileMark saved;             // "data.json" as our last save left it
  std::set<std::size_t> keptAside;  // the damaged files copied aside already (hash of path and content)
};

// The revision with its save: held from the check of a save's base until the revision has
// advanced, so two windows can't both pass the check with one revision. The save takes dataLock
// inside it; nothing takes the two the other way round.
std::mutex revisionLock;
RevisionState revision;

bool exists(const std::string& path) {
  std::error_code error;
  return fs::exists(platform::pathFromUtf8(path), error);
}

// Copies a damaged "data.json" aside, once for each content; with revisionLock held.
tolvik::Status keepDamagedAside(const std::string& path, std::string_view today) {
  std::optional<std::string> damagedText = readFile(path);
  // A file that can't be read can't be kept aside either, so nothing is saved over it.
  if (!damagedText) return tolvik::Failure{std::string(saveFailedMessage)};
  if (json::isValid(*damagedText)) return std::nullopt;
  // Once for each file and content: a save that fails after the copy does not copy it again.
  const std::size_t content = std::hash<std::string>{}(path + '\0' + *damagedText);
  if (revision.keptAside.count(content)) return std::nullopt;
  tolvik::Result<std::string> aside = freePath(configDir(), "data-damaged-" + std::string(today), ".json");
  if (!aside) return aside.failure();
  // Read and written whole rather than with std::filesystem::copy_file, which mingw's library
  // refuses on Windows (it takes every two files there for the same one).
  std::error_code error;
  fs::permissions(platform::pathFromUtf8(*aside), fs::perms::owner_read | fs::perms::owner_write, error);
  if (error || writeWholeFile(*aside, {*damagedText})) {
    releaseReservation(*aside);
    return tolvik::Failure{std::string(saveFailedMessage)};
  }
  keepReservation(*aside);
  revision.keptAside.insert(content);
  return std::nullopt;
}

// True when every save since the base's revision was made by the base's window, each with a lower
// number than this save's: the window's copy then holds all of them.
bool ownRunCovers(const SaveBase& base) {
  return !base.window.empty() && base.sequence && base.window == revision.lastWindow &&
         *base.sequence > revision.lastSequence && base.revision >= revision.windowRunFrom &&
         base.revision < revision.number;
}

}  // namespace

std::int64_t dataRevision() {
  std::lock_guard guard(revisionLock);
  return revision.number;
}

StoredData appendStoredData(std::string& out) {
  const std::string path = dataPath();
  if (checkFolderFor(path)) return {};
  const FileMark before = markOf(path);
  const std::size_t start = out.size();
  if (!appendFile(path, out)) return {false, exists(path)};
  bool ours = false;
  {
    std::lock_guard guard(revisionLock);
    ours = !revision.saved.path.empty() && before == revision.saved;
  }
  if (ours && markOf(path) == before) return {true, false};
  if (json::isValid(std::string_view(out).substr(start))) return {true, false};
  out.resize(start);
  return {false, true};
}

tolvik::Result<std::int64_t> saveAtRevision(const std::optional<SaveBase>& base, std::string_view today,
                                            const std::function<tolvik::Status()>& save) {
  std::lock_guard guard(revisionLock);
  if (base && base->revision != revision.number && !ownRunCovers(*base)) {
    return tolvik::Failure{std::string(staleCopyMessage)};
  }
  const std::string path = dataPath();
  // Nothing is read or copied in a folder that is not the account's own.
  if (tolvik::Status refused = checkFolderFor(path)) return *refused;
  if (!(markOf(path) == revision.saved) && exists(path)) {
    if (tolvik::Status failed = keepDamagedAside(path, today)) return *failed;
  }
  if (tolvik::Status failed = save()) return *failed;
  revision.saved = markOf(path);
  const std::string window = base ? base->window : std::string();
  if (window.empty() || window != revision.lastWindow) revision.windowRunFrom = revision.number;
  revision.number += 1;
  revision.lastWindow = window;
  revision.lastSequence = base && base->sequence ? *base->sequence : 0;
  return revision.number;
}

}  // namespace storage
