#include "storage/data_store.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/paths.h"
#include "common/patterns.h"
#include "common/side_task.h"
#include "json/json.h"
#include "storage/folders.h"

namespace storage {
namespace fs = std::filesystem;
using platform::pathFromUtf8;
using platform::utf8FromPath;
namespace {

std::mutex dataLock;       // a save of "data.json" with its backup and trimming

constexpr std::string_view backupPrefix = "data-";
constexpr std::string_view backupSuffix = ".json";

std::string draftPath() { return utf8FromPath(pathFromUtf8(configDir()) / "draft.json"); }
std::string backupPath(std::string_view day) {
  return utf8FromPath(pathFromUtf8(backupDir()) / pathFromUtf8(std::string(backupPrefix) + std::string(day) + std::string(backupSuffix)));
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
  fs::directory_iterator entries(pathFromUtf8(backupDir()), error);
  if (error) return names;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    names.push_back(utf8FromPath(it->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool backupMissing(const std::string& backup) {
  std::error_code error;
  return fs::symlink_status(pathFromUtf8(backup), error).type() == fs::file_type::not_found;
}

// saveData with dataLock held.
tolvik::Status saveHeld(std::string_view document, std::string_view today) {
  if (writeFileSafe(dataPath(), document)) return tolvik::Failure{std::string(saveFailedMessage)};
  std::string backup = backupPath(today);
  if (backupMissing(backup)) {
    // A failed backup is not reported: the next save of the day tries again.
    (void)writeFileSafe(backup, document);
    trimBackups();
  }
  return std::nullopt;
}

// JSON's white space at both ends of `text` left out.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r";
  std::size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return text.substr(text.size());
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

}  // namespace

tolvik::Status saveData(std::string_view document, std::string_view today) {
  std::lock_guard guard(dataLock);
  return saveHeld(document, today);
}

void IncomingData::append(std::string_view piece) {
  if (!begin_) {
    begin_ = piece.data();
    file_.emplace(dataPath());
  }
  file_->append(piece);
  taken_ += piece.size();
  scan_.more(std::string_view(begin_, taken_));
}

BodySave saveDataBody(std::string_view body, std::string_view today, IncomingData* incoming) {
  // A window sends exactly one value, so the body without its outer white space is what gets
  // stored; it is written while the check confirms that.
  const std::string_view likely = trimmed(body);
  std::lock_guard guard(dataLock);
  const std::string backup = backupPath(today);
  const bool backupDue = backupMissing(backup);

  // The check and the backup beside the writing of "data.json", on the worker pool's threads; a body
  // taken on its way was checked and written meanwhile, and what is left of that is finished here.
  std::optional<std::string_view> value;
  std::optional<tolvik::Result<PreparedFile>> backupFile;
  const bool scanned = incoming && incoming->begin_ == body.data() && incoming->taken_ == body.size();
  std::optional<tolvik::SideTask> check;
  if (!scanned) check.emplace([&] { value = json::firstValue(body); });
  std::optional<tolvik::SideTask> backupWriter;
  if (backupDue) backupWriter.emplace([&] { backupFile.emplace(prepareFileSafe(backup, likely)); });
  // The body as it was written on its way is the document when nothing stands around the value.
  const bool written = scanned && incoming->file_ && incoming->file_->taking() && likely.size() == body.size();
  if (incoming && !written) incoming->abandon();
  tolvik::Result<PreparedFile> dataFile = written ? incoming->file_->finish() : prepareFileSafe(dataPath(), likely);
  if (scanned) {
    value = incoming->scan_.end(body);
  } else {
    check->wait();
  }
  if (backupWriter) backupWriter->wait();

  const bool asWritten = value && value->data() == likely.data() && value->size() == likely.size();
  if (!asWritten) {
    if (dataFile) abandonFileSafe(*dataFile);
    if (backupFile && *backupFile) abandonFileSafe(**backupFile);
    if (!value) return {false, std::nullopt};
    return {true, saveHeld(*value, today)};  // text after the value: the value alone is stored
  }
  if (!dataFile || finishFileSafe(*dataFile)) {
    if (backupFile && *backupFile) abandonFileSafe(**backupFile);
    return {true, tolvik::Failure{std::string(saveFailedMessage)}};
  }
  if (backupDue) {
    // A failed backup is not reported: the next save of the day tries again.
    if (*backupFile) (void)finishFileSafe(**backupFile);
    trimBackups();
  }
  return {true, std::nullopt};
}

void trimBackups() {
  std::vector<std::string> names = backupNames();
  std::erase_if(names, [](const std::string& name) { return !name.starts_with(backupPrefix); });
  if (names.size() <= backupsKept) return;
  std::size_t excess = names.size() - backupsKept;
  for (std::size_t i = 0; i < excess; ++i) {
    // One entry, never what it holds: a folder that is not empty stays, and that delete counts as
    // done like any other that fails.
    std::error_code error;
    fs::remove(pathFromUtf8(backupDir()) / pathFromUtf8(names[i]), error);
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
    auto size = fs::file_size(pathFromUtf8(backupDir()) / pathFromUtf8(*name), error);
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
