#pragma once
// Durable files: the safe writer's steps and the reserved names of saved files. Paths are UTF-8.
// Each failure carries the system's own message.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "common/outcome.h"

namespace platform {

enum class Flush { no, toDisk };

// Creates `path` as a new regular file (permission 0644 where the system has such bits) holding
// `content`. Fails when anything at all already stands at that name: a file, a folder, or a link,
// which is never followed (not even a dangling one). With Flush::toDisk the bytes are on the disk
// before it returns.
tolvik::Status writeNewFile(const std::string& path, std::string_view content, Flush flush);

// A file made new as writeNewFile makes it, its content appended piece by piece (a body while it
// arrives), then closed. A write or flush fails as writeNewFile's would. Dropped open, it is closed
// as it stands; removing it is the caller's.
class NewFile {
 public:
  static tolvik::Result<NewFile> create(const std::string& path);
  NewFile(NewFile&& other) noexcept
      : handle_(std::exchange(other.handle_, closed)), appended_(other.appended_), flushStarted_(other.flushStarted_) {}
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  tolvik::Status append(std::string_view piece);
  // Starts writing to the disk what was appended since the last call, without waiting for it, so
  // that a later close with Flush::toDisk has less left to wait for. Where the system has no such
  // call, nothing.
  void startFlush();
  // With Flush::toDisk the bytes are on the disk before it returns; closed either way.
  tolvik::Status close(Flush flush);
  bool open() const { return handle_ != closed; }

 private:
  static constexpr std::intptr_t closed = -1;
  explicit NewFile(std::intptr_t handle) : handle_(handle) {}
  void drop();
  std::intptr_t handle_ = closed;  // a descriptor, or a HANDLE on Windows
  std::uint64_t appended_ = 0, flushStarted_ = 0;  // bytes appended; of those, bytes set going to the disk
};

// Removes the file or link `path` (a link itself, never what it names). Success when nothing stands
// there; a failure when it can't be removed or is a folder, which is never removed.
tolvik::Status removeFile(const std::string& path);

// Renames the file `from` over `to`, replacing the file that stands there, in one step: a reader of
// `to` sees the old file or the new one, never neither.
tolvik::Status renameOver(const std::string& from, const std::string& to);

// renameOver, with the replaced file let go later: `later` is handed the task that lets it go.
// Freeing a large file's blocks takes milliseconds (about 4 ms for 30 MB on ext4), which a save
// need not wait for. Where the rename frees nothing to wait for, nothing is handed.
using LaterTask = std::function<void(std::function<void()>)>;
tolvik::Status renameOverFreeingLater(const std::string& from, const std::string& to, const LaterTask& later);

// Flushes a folder's entries to the disk, so that a rename inside it survives a power cut.
tolvik::Status syncFolder(const std::string& folder);

// The file that `path` finally names when it is a link: links to links are followed, and a relative
// link is taken from the folder that holds it. `path` itself when it is no link or does not exist;
// the target of the last link when that target does not exist. Only the last step of the path is
// resolved. Fails on a loop of links.
tolvik::Result<std::string> linkTarget(const std::string& path);

// Makes `folder` private to the current user: creates it (its parent must exist) so that only this
// user may read, write or enter it; or, when something already stands there, succeeds only when it
// is a real folder (no link) that belongs to this user and that no other user may write to.
tolvik::Status makePrivateFolder(const std::string& folder);

}  // namespace platform
