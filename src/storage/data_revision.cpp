#include "storage/data_revision.h"

#include <chrono>
#include <filesystem>
#include <mutex>

#include "json/json.h"
#include "storage/data_store.h"
#include "storage/folders.h"

namespace storage {
namespace fs = std::filesystem;
namespace {

struct RevisionState {
  std::int64_t number = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  std::string lastWindow;     // the window whose save made `number`; empty when none did
  std::string savedPath;      // the "data.json" known to hold our own whole save, once one is made
};

// The revision with its save: held from the check of a save's base until the revision has
// advanced, so two windows can't both pass the check with one revision. saveData takes dataLock
// inside it; nothing takes the two the other way round.
std::mutex revisionLock;
RevisionState revision;

bool damaged(const std::string& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return false;
  std::optional<std::string> text = readFile(path);
  return !text || !json::isValid(*text);
}

}  // namespace

std::int64_t dataRevision() {
  std::lock_guard guard(revisionLock);
  return revision.number;
}

bool dataFileDamaged() { return damaged(dataPath()); }

tolvik::Result<std::int64_t> saveDataFrom(const std::optional<SaveBase>& base, std::string_view document,
                                          std::string_view today) {
  std::lock_guard guard(revisionLock);
  if (base && base->revision != revision.number &&
      (base->window.empty() || base->window != revision.lastWindow)) {
    return tolvik::Failure{std::string(staleCopyMessage)};
  }
  const std::string path = dataPath();
  if (revision.savedPath != path && damaged(path)) {
    tolvik::Result<std::string> aside = freePath(configDir(), "data-damaged-" + std::string(today), ".json");
    if (!aside) return aside.failure();
    std::error_code error;
    fs::copy_file(path, *aside, fs::copy_options::overwrite_existing, error);
    if (error) return tolvik::Failure{std::string(saveFailedMessage)};
  }
  if (tolvik::Status failed = saveData(document, today)) return *failed;
  revision.savedPath = path;
  revision.number += 1;
  revision.lastWindow = base ? base->window : std::string();
  return revision.number;
}

}  // namespace storage
