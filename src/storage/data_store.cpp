#include "storage/data_store.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "common/patterns.h"
#include "json/json.h"
#include "storage/folders.h"

namespace storage {
namespace fs = std::filesystem;
namespace {

std::mutex dataLock;       // a save of "data.json" with its backup and trimming
std::mutex localtimeLock;  // std::localtime's shared result

constexpr std::string_view backupPrefix = "data-";
constexpr std::string_view backupSuffix = ".json";

std::string draftPath() { return (fs::path(configDir()) / "draft.json").string(); }
std::string backupPath(std::string_view day) {
  return (fs::path(backupDir()) / (std::string(backupPrefix) + std::string(day) + std::string(backupSuffix))).string();
}

std::optional<std::string> storedValue(const std::string& path) {
  std::optional<std::string> text = readFile(path);
  if (!text || !json::isValid(*text)) return std::nullopt;
  return text;
}

// Entry names of the backup folder in ascending byte order; empty when it can't be listed.
std::vector<std::string> backupNames() {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator entries(backupDir(), error);
  if (error) return names;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string todayKey() {
  std::time_t now = std::time(nullptr);
  char text[16] = {};
  std::lock_guard guard(localtimeLock);
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d", local);
  return text;
}

tolvik::Status saveData(std::string_view document, std::string_view today) {
  std::lock_guard guard(dataLock);
  if (writeFileSafe(dataPath(), document)) return tolvik::Failure{std::string(saveFailedMessage)};
  std::string backup = backupPath(today);
  std::error_code error;
  if (fs::symlink_status(backup, error).type() == fs::file_type::not_found) {
    // A failed backup is not reported: the next save of the day tries again.
    writeFileSafe(backup, document);
    trimBackups();
  }
  return std::nullopt;
}

void trimBackups() {
  std::vector<std::string> names = backupNames();
  std::erase_if(names, [](const std::string& name) { return !name.starts_with(backupPrefix); });
  if (names.size() <= backupsKept) return;
  std::size_t excess = names.size() - backupsKept;
  for (std::size_t i = 0; i < excess; ++i) {
    std::error_code error;  // a failed delete counts as done
    fs::remove_all(fs::path(backupDir()) / names[i], error);
  }
}

tolvik::Status saveDraft(std::string_view value) { return writeFileSafe(draftPath(), value); }

std::optional<std::string> dataFileText() { return readFile(dataPath()); }
std::optional<std::string> draftFileText() { return readFile(draftPath()); }

std::vector<BackupEntry> listBackups() {
  std::vector<BackupEntry> list;
  std::vector<std::string> names = backupNames();
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (!name->starts_with(backupPrefix) || !name->ends_with(backupSuffix)) continue;
    if (name->size() < backupPrefix.size() + backupSuffix.size()) continue;
    BackupEntry entry;
    entry.day = name->substr(backupPrefix.size(), name->size() - backupPrefix.size() - backupSuffix.size());
    std::error_code error;
    auto size = fs::file_size(fs::path(backupDir()) / *name, error);
    entry.size = error ? 0 : static_cast<std::int64_t>(size);
    list.push_back(std::move(entry));
  }
  return list;
}

tolvik::Result<std::string> readBackup(std::string_view day) {
  if (!tolvik::matchesWhole(tolvik::patterns().dayKey, day)) return tolvik::Failure{std::string(notFoundMessage)};
  std::optional<std::string> text = storedValue(backupPath(day));
  if (!text) return tolvik::Failure{std::string(notFoundMessage)};
  return std::move(*text);
}

}  // namespace storage
