#include "storage/folders.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "common/identity.h"
#include "common/patterns.h"
#include "common/side_task.h"
#include "common/spaces.h"
#include "platform/paths.h"
#include "platform/durable_files.h"
#include "platform/folders.h"
#include "platform/private_files.h"
#include "platform/run_folder.h"
#include "storage/reservations.h"

namespace storage {
namespace fs = std::filesystem;
using platform::pathFromUtf8;
using platform::utf8FromPath;
namespace {

std::string joined(const std::string& base, std::string_view name) {
  return utf8FromPath((pathFromUtf8(base) / pathFromUtf8(name)).lexically_normal());
}

std::string orTemp(std::string base) { return base.empty() ? platform::tempDir() : base; }

// Our folder under the temporary folder, where the configuration and data folders go when the
// system names no base for them. Others can make folders there too, so it is used only as a
// folder of our own that no one else can write to.
std::string fallbackDir() { return joined(platform::tempDir(), tolvik::appID); }

bool isInside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == fs::path::preferred_separator;
}

// Creates `folder` and its missing parents, each with 0755; each new folder's entry is flushed in
// the folder that holds it, so that a file saved inside survives a power cut with its folders.
std::error_code makeFolders(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return {};
  // The walk starts at the root ("/", or "C:\" on Windows, never the bare drive "C:", which
  // names the drive's current folder).
  fs::path partial = folder.root_path();
  for (const fs::path& step : folder.relative_path()) {
    partial /= step;
    if (fs::is_directory(partial, error)) continue;
    if (!fs::create_directory(partial, error) && error) {
      // Something other than a folder stands in the way.
      if (error == std::errc::file_exists) return std::make_error_code(std::errc::not_a_directory);
      return error;
    }
    fs::permissions(partial, fs::perms(0755), error);
    error.clear();
    // Best effort: the folder itself is made either way.
    if (partial.has_parent_path()) (void)platform::syncFolder(utf8FromPath(partial.parent_path()));
  }
  if (!fs::is_directory(folder, error)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

// One lock per target path, so two safe writes to one file never share its temporary file.
std::mutex targetLocksLock;
std::map<std::string, std::shared_ptr<TargetLock>> targetLocks;

std::shared_ptr<TargetLock> lockFor(const std::string& path) {
  std::lock_guard guard(targetLocksLock);
  auto& lock = targetLocks[path];
  if (!lock) lock = std::make_shared<TargetLock>();
  return lock;
}

tolvik::Failure failure(const std::error_code& error) { return tolvik::Failure{error.message()}; }

// Leading bytes of UTF-8 sequences: the number of code points (a stray byte counts as one).
bool startsCodePoint(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Creates `path` only when nothing of that name exists; false when it exists or can't be created.
bool createExclusively(const std::string& path) { return !platform::writeNewFile(path, "", platform::Flush::no); }

// The private fallback folder ready for a file at `path` inside it: made (with its parents) when
// missing, refused when it belongs to someone else or others may write to it.
tolvik::Status readyFallbackFor(const std::string& path) {
  std::string fallback = fallbackDir();
  if (!isInside(utf8FromPath(pathFromUtf8(path).lexically_normal()), fallback)) return std::nullopt;
  std::error_code error = makeFolders(pathFromUtf8(fallback).parent_path());
  if (error || platform::makePrivateFolder(fallback)) return tolvik::Failure{std::string(saveFailedMessage)};
  return std::nullopt;
}

// The bidirectional controls, which make a name show as something it is not ("\u202Egpj.exe.csv"):
// U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069, all three bytes long in UTF-8.
bool isBidiControl(std::string_view text, std::size_t at) {
  if (at + 3 > text.size() || static_cast<unsigned char>(text[at]) != 0xE2) return false;
  unsigned char second = static_cast<unsigned char>(text[at + 1]), third = static_cast<unsigned char>(text[at + 2]);
  if (second == 0x80) return third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE);
  return second == 0x81 && third >= 0xA6 && third <= 0xA9;
}

std::string withoutBidiControls(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (isBidiControl(text, i)) {
      i += 3;
    } else {
      kept += text[i++];
    }
  }
  return kept;
}

// Numbered names tried by freePath beyond the plain one.
constexpr int freePathBound = 10000;

}  // namespace

std::string configDir() { return joined(orTemp(platform::configBase()), tolvik::appID); }
std::string dataPath() { return joined(configDir(), "data.json"); }
std::string backupDir() { return joined(configDir(), "backups"); }
std::string localDir() { return joined(orTemp(platform::localDataBase()), tolvik::appID); }
std::string runDir() {
  std::string base = platform::runtimeBase();
  return base.empty() ? configDir() : joined(base, tolvik::appID);
}
namespace {

// The program folder (configDir, localDir, runDir) that holds `path` or is it; empty when it lies
// elsewhere. Only their owner may reach these folders or anything in them.
std::string programFolderOf(const std::string& path) {
  const std::string normal = utf8FromPath(pathFromUtf8(path).lexically_normal());
  for (const std::string& folder : {configDir(), localDir(), runDir()})
    if (normal == folder || isInside(normal, folder)) return folder;
  return {};
}

// Program folders whose earlier entries this process has narrowed already.
std::mutex narrowedFoldersLock;
std::set<std::string> narrowedFolders;

// What an earlier version left open to others in a program folder (its files, its folders and
// theirs, such as the backups) is narrowed once per process. Chromium keeps its profiles private
// itself, so deeper entries are left to it.
void narrowEarlierEntries(const std::string& root) {
  {
    std::lock_guard hold(narrowedFoldersLock);
    if (!narrowedFolders.insert(root).second) return;
  }
  std::error_code error;
  for (fs::directory_iterator entry(pathFromUtf8(root), error), end; !error && entry != end; entry.increment(error)) {
    (void)platform::keepToOwner(utf8FromPath(entry->path()));
    std::error_code inner;
    if (!entry->is_directory(inner) || entry->is_symlink(inner)) continue;
    for (fs::directory_iterator child(entry->path(), inner); !inner && child != end; child.increment(inner))
      (void)platform::keepToOwner(utf8FromPath(child->path()));
  }
}

// Makes the program folder `root` private, and every folder of it down to `folder`, inside it.
void keepFoldersPrivate(const std::string& root, const fs::path& folder) {
  fs::path current = pathFromUtf8(root);
  (void)platform::keepToOwner(root);
  for (const fs::path& step : folder.lexically_normal().lexically_relative(current)) {
    if (step == ".") continue;
    current /= step;
    (void)platform::keepToOwner(utf8FromPath(current));
  }
  narrowEarlierEntries(root);
}

// A browser profile under the temporary folder lies in our private folder or nowhere.
std::string profileDir(std::string_view name) {
  std::string folder = joined(readyLocalDir(), name);
  return readyFallbackFor(folder) ? std::string() : folder;
}

}  // namespace

std::string readyLocalDir() {
  const std::string folder = localDir();
  if (!readyFallbackFor(joined(folder, "window")) && !makeFolders(pathFromUtf8(folder)))
    keepFoldersPrivate(folder, pathFromUtf8(folder));
  return folder;
}

std::string windowProfileDir() { return profileDir("window"); }
std::string printProfileDir() { return profileDir("print"); }

std::string documentsDir() {
  std::string documents = platform::documentsBase();
  if (!documents.empty()) return documents;
  std::string home = platform::homeDir();
  return home.empty() ? std::string("Documents") : joined(home, "Documents");
}

std::string outputDir() { return joined(documentsDir(), tolvik::docsFolderName); }

std::string readyOutputDir() {
  std::string folder = outputDir();
  makeFolders(pathFromUtf8(folder));
  return folder;
}

tolvik::Status checkFolderFor(const std::string& path) { return readyFallbackFor(path); }

namespace {

// A safe write's target and folders made ready, before its temporary file is written: the folder
// checked, the target found (a link's destination), missing folders made, program folders kept
// private. `root` is the program folder that holds the path, if any.
tolvik::Status placeFor(const std::string& path, PreparedFile& prepared, std::string& root) {
  if (tolvik::Status refused = readyFallbackFor(path)) return *refused;
  // A target that is a link (into a synchronised folder, say) is written where it leads, so the
  // link stays and the file it names gets the content.
  tolvik::Result<std::string> resolved = platform::linkTarget(path);
  if (!resolved) return resolved.failure();
  prepared.target = *resolved;
  fs::path folder = pathFromUtf8(prepared.target).parent_path();
  prepared.folder = folder.empty() ? std::string(".") : utf8FromPath(folder);
  if (!folder.empty()) {
    if (std::error_code error = makeFolders(folder)) return failure(error);
  }
  root = programFolderOf(path);
  if (!root.empty()) keepFoldersPrivate(root, pathFromUtf8(path).parent_path());
  return std::nullopt;
}

// A file of the program's folders is its owner's alone, whatever the creation mask; one that can't
// be made so is removed.
tolvik::Status keepTemporaryToOwner(const PreparedFile& prepared, const std::string& root) {
  if (root.empty()) return std::nullopt;
  tolvik::Status narrowed = platform::keepToOwner(prepared.temporary);
  if (narrowed) (void)platform::removeFile(prepared.temporary);
  return narrowed;
}

// The paths that have an incoming write; each holds its "<target>.in.tmp" until it is removed or
// renamed.
std::mutex incomingLock;
std::set<std::string> incomingPaths;

}  // namespace

tolvik::Result<PreparedFile> prepareFileSafe(const std::string& path, std::string_view content) {
  PreparedFile prepared;
  std::string root;
  if (tolvik::Status failed = placeFor(path, prepared, root)) return *failed;
  prepared.targetLock = std::unique_lock(*lockFor(prepared.target));
  prepared.temporary = prepared.target + ".tmp";
  // What stands at the temporary name is a leftover of ours or a planted link: it goes, and the
  // temporary file is made new, so a write never goes through a link there.
  if (tolvik::Status removed = platform::removeFile(prepared.temporary)) return *removed;
  if (tolvik::Status written = platform::writeNewFile(prepared.temporary, content, platform::Flush::toDisk)) {
    return *written;
  }
  if (tolvik::Status narrowed = keepTemporaryToOwner(prepared, root)) return *narrowed;
  return prepared;
}

IncomingFile::IncomingFile(std::string path) : path_(std::move(path)) {}

namespace {

void releaseIncoming(const std::string& path) {
  std::lock_guard hold(incomingLock);
  incomingPaths.erase(path);
}

}  // namespace

IncomingFile::~IncomingFile() {
  file_.reset();  // closed here; its blocks are freed on the pool
  if (!claimed_) return;
  if (!prepared_ || handedOn_) {
    releaseIncoming(path_);  // nothing of ours stands at the name
    return;
  }
  // The name stays taken until the file is gone, so that the next incoming write can't lose its own.
  tolvik::runBeside([path = path_, temporary = prepared_->temporary] {
    (void)platform::removeFile(temporary);
    releaseIncoming(path);
  });
}

void IncomingFile::append(std::string_view piece) {
  if (refused_ || failed_) return;
  if (!claimed_) {
    {
      std::lock_guard hold(incomingLock);
      claimed_ = incomingPaths.insert(path_).second;
    }
    refused_ = !claimed_;
    if (refused_) return;
    PreparedFile prepared;
    std::string root;
    failed_ = placeFor(path_, prepared, root);
    if (failed_) return;
    prepared.temporary = prepared.target + ".in.tmp";
    // As in prepareFileSafe: a leftover or a planted link goes, and the file is made new.
    failed_ = platform::removeFile(prepared.temporary);
    if (failed_) return;
    tolvik::Result<platform::NewFile> made = platform::NewFile::create(prepared.temporary);
    if (!made) {
      failed_ = made.failure();
      return;
    }
    file_.emplace(std::move(*made));
    prepared_.emplace(std::move(prepared));
    if ((failed_ = keepTemporaryToOwner(*prepared_, root))) return;
  }
  if ((failed_ = file_->append(piece))) {
    abandon();
    return;
  }
  file_->startFlush();  // the disk writes while the rest arrives
}

tolvik::Result<PreparedFile> IncomingFile::finish() {
  if (failed_) return *failed_;
  if (!prepared_ || !file_) return tolvik::Failure{std::string(saveFailedMessage)};
  if ((failed_ = file_->close(platform::Flush::toDisk))) {
    abandon();
    return *failed_;
  }
  file_.reset();
  prepared_->targetLock = std::unique_lock(*lockFor(prepared_->target));
  handedOn_ = true;
  return std::move(*prepared_);
}

void IncomingFile::abandon() {
  file_.reset();
  if (prepared_ && !handedOn_) (void)platform::removeFile(prepared_->temporary);
  prepared_.reset();
}

tolvik::Status finishFileSafe(PreparedFile& prepared) {
  // The old file's blocks are freed beside the save, on the worker pool, once the new name is on
  // the disk: neither the folder's flush nor the caller waits for them.
  std::function<void()> letGo;
  tolvik::Status renamed = platform::renameOverFreeingLater(prepared.temporary, prepared.target,
                                                            [&](std::function<void()> task) { letGo = std::move(task); });
  tolvik::Status synced = renamed ? renamed : platform::syncFolder(prepared.folder);
  prepared.targetLock = {};
  if (letGo) tolvik::runBeside(std::move(letGo));
  return synced;
}

void abandonFileSafe(PreparedFile& prepared) {
  (void)platform::removeFile(prepared.temporary);  // a leftover is replaced by the next write
  prepared.targetLock = {};
}

tolvik::Status writeFileSafe(const std::string& path, std::string_view content) {
  tolvik::Result<PreparedFile> prepared = prepareFileSafe(path, content);
  if (!prepared) return prepared.failure();
  return finishFileSafe(*prepared);
}

bool appendFile(const std::string& path, std::string& out) {
  const fs::path name = pathFromUtf8(path);
  std::ifstream file(name, std::ios::binary);
  if (!file) return false;
  const std::size_t start = out.size(), spare = out.capacity() - out.size();
  std::error_code error;
  auto expected = fs::file_size(name, error);
  // One read of the size the file has, then whatever it grew by meanwhile.
  const std::size_t size = error ? 0 : static_cast<std::size_t>(expected);
  out.reserve(start + size + spare);
  out.resize(start + size);
  file.read(out.data() + start, static_cast<std::streamsize>(size));
  out.resize(start + static_cast<std::size_t>(file.gcount()));
  if (!file.bad() && !file.eof()) {
    char buffer[1 << 16];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) out.append(buffer, static_cast<std::size_t>(file.gcount()));
  }
  if (file.bad()) {
    out.resize(start);
    return false;
  }
  return true;
}

std::optional<std::string> readFile(const std::string& path) {
  std::string content;
  if (!appendFile(path, content)) return std::nullopt;
  return content;
}

tolvik::Status writeWholeFile(const std::string& path, std::initializer_list<std::string_view> parts) {
  std::ofstream file(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
  if (!file) return tolvik::Failure{std::string(saveFailedMessage)};
  for (std::string_view part : parts) file.write(part.data(), static_cast<std::streamsize>(part.size()));
  file.close();
  if (file.fail()) return tolvik::Failure{std::string(saveFailedMessage)};
  return std::nullopt;
}

std::string safeName(std::string_view requested, std::string_view fallback) {
  const std::string visible = withoutBidiControls(requested);
  // Unsafe characters (controls included) become spaces, then each run of Unicode white space one.
  std::string name = tolvik::collapseSpaceRuns(tolvik::replaceMatches(visible, tolvik::patterns().unsafeName, " "));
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
  // Saved documents keep the creation mask; a file kept in the program's folders (a damaged copy)
  // is closed to others while it is still empty.
  const std::string root = programFolderOf(folder);
  if (!root.empty()) keepFoldersPrivate(root, pathFromUtf8(folder));
  for (int counter = 1; counter <= freePathBound + 1; ++counter) {
    std::string name = counter == 1 ? baseName + extension
                                    : baseName + " (" + std::to_string(counter) + ")" + extension;
    std::string candidate = joined(folder, name);
    if (createExclusively(candidate)) {
      if (!root.empty() && platform::keepToOwner(candidate)) {
        (void)platform::removeFile(candidate);
        break;
      }
      holdReservation(candidate);
      return candidate;
    }
    // A name that still does not exist could not be created: the folder itself refuses.
    std::error_code error;
    if (fs::symlink_status(pathFromUtf8(candidate), error).type() == fs::file_type::not_found) break;
  }
  return tolvik::Failure{std::string(saveFailedMessage)};
}

}  // namespace storage
