#include "storage/folders.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "common/identity.h"
#include "common/patterns.h"
#include "common/spaces.h"
#include "platform/platform.h"

namespace storage {
namespace fs = std::filesystem;
namespace {

std::string joined(const std::string& base, std::string_view name) {
  return (fs::path(base) / fs::path(name)).lexically_normal().string();
}

std::string orTemp(std::string base) { return base.empty() ? platform::tempDir() : base; }

// Creates `folder` and its missing parents, each with 0755.
std::error_code makeFolders(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return {};
  fs::path partial;
  for (const fs::path& step : folder) {
    partial /= step;
    if (fs::is_directory(partial, error)) continue;
    if (!fs::create_directory(partial, error) && error) {
      // Something other than a folder stands in the way.
      if (error == std::errc::file_exists) return std::make_error_code(std::errc::not_a_directory);
      return error;
    }
    fs::permissions(partial, fs::perms(0755), error);
    error.clear();
  }
  if (!fs::is_directory(folder, error)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

// One lock per target path, so two safe writes to one file never share its temporary file.
std::mutex targetLocksLock;
std::map<std::string, std::shared_ptr<std::mutex>> targetLocks;

std::shared_ptr<std::mutex> lockFor(const std::string& path) {
  std::lock_guard guard(targetLocksLock);
  auto& lock = targetLocks[path];
  if (!lock) lock = std::make_shared<std::mutex>();
  return lock;
}

tolvik::Failure failure(const std::error_code& error) { return tolvik::Failure{error.message()}; }

// Leading bytes of UTF-8 sequences: the number of code points (a stray byte counts as one).
bool startsCodePoint(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Creates `path` only when no file of that name exists; false when it exists or can't be created.
bool createExclusively(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (!file) return false;
  return std::fclose(file) == 0;
}

// Numbered names tried by freePath beyond the plain one.
constexpr int freePathBound = 10000;

}  // namespace

std::string configDir() { return joined(orTemp(platform::configBase()), tolvik::appID); }
std::string dataPath() { return joined(configDir(), "data.json"); }
std::string backupDir() { return joined(configDir(), "backups"); }
std::string localDir() { return joined(orTemp(platform::localDataBase()), tolvik::appID); }
std::string windowProfileDir() { return joined(localDir(), "window"); }
std::string printProfileDir() { return joined(localDir(), "print"); }

std::string documentsDir() {
  std::string documents = platform::documentsBase();
  if (!documents.empty()) return documents;
  std::string home = platform::homeDir();
  return home.empty() ? std::string("Documents") : joined(home, "Documents");
}

std::string outputDir() {
  std::string folder = joined(documentsDir(), tolvik::docsFolderName);
  makeFolders(folder);
  return folder;
}

tolvik::Status writeFileSafe(const std::string& path, std::string_view content) {
  fs::path target(path);
  fs::path folder = target.parent_path();
  if (!folder.empty()) {
    if (std::error_code error = makeFolders(folder)) return failure(error);
  }
  std::shared_ptr<std::mutex> targetLock = lockFor(path);
  std::lock_guard guard(*targetLock);
  std::string temporary = path + ".tmp";
  if (tolvik::Status written = platform::writeFileDurably(temporary, content)) return written;
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) return failure(error);
  return platform::syncFolder(folder.empty() ? std::string(".") : folder.string());
}

std::optional<std::string> readFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string content;
  std::error_code error;
  auto expected = fs::file_size(path, error);
  // One read of the size the file has, then whatever it grew by meanwhile.
  content.resize(error ? 0 : static_cast<std::size_t>(expected));
  std::size_t got = content.empty() ? 0 : std::fread(content.data(), 1, content.size(), file);
  content.resize(got);
  char buffer[1 << 16];
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return content;
}

std::string safeName(std::string_view requested, std::string_view fallback) {
  // Unsafe characters (controls included) become spaces, then each run of Unicode white space one.
  std::string name = tolvik::collapseSpaceRuns(tolvik::replaceMatches(requested, tolvik::patterns().unsafeName, " "));
  std::size_t begin = name.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string(fallback);
  std::size_t end = name.find_last_not_of(". ");
  if (end == std::string::npos || end < begin) return std::string(fallback);
  name = name.substr(begin, end - begin + 1);
  std::size_t codePoints = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!startsCodePoint(name[i])) continue;
    if (++codePoints > 60) {
      name.resize(i);
      break;
    }
  }
  return name.empty() ? std::string(fallback) : name;
}

tolvik::Result<std::string> freePath(const std::string& folder, std::string_view base, std::string_view ext) {
  std::string baseName(base), extension(ext);
  for (int counter = 1; counter <= freePathBound + 1; ++counter) {
    std::string name = counter == 1 ? baseName + extension
                                    : baseName + " (" + std::to_string(counter) + ")" + extension;
    std::string candidate = joined(folder, name);
    if (createExclusively(candidate)) return candidate;
    // A name that still does not exist could not be created: the folder itself refuses.
    std::error_code error;
    if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found) break;
  }
  return tolvik::Failure{std::string(saveFailedMessage)};
}

}  // namespace storage
