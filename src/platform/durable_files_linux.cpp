// Linux: files created new without following links, written so that they survive a power cut,
// renamed over their targets, and the private folder that stands in for a missing base location.
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/durable_files.h"
#include "platform/failure_points.h"

namespace platform {
namespace {

tolvik::Failure systemFailure(int error) { return tolvik::Failure{std::strerror(error)}; }

// Links followed by linkTarget before it counts as a loop, as the kernel does for paths.
constexpr int linkHops = 40;

bool writeAll(int fd, std::string_view content) {
  const char* next = content.data();
  std::size_t left = content.size();
  if (failsNow(FailurePoint::write)) {
    errno = ENOSPC;
    return false;
  }
  while (left > 0) {
    ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

bool flushed(int fd) {
  if (failsNow(FailurePoint::flush)) {
    errno = EIO;
    return false;
  }
  return ::fsync(fd) == 0;
}

}  // namespace

tolvik::Result<NewFile> NewFile::create(const std::string& path) {
  // O_EXCL with O_CREAT fails on any name that exists, a link included, and never follows it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return systemFailure(errno);
  return NewFile(fd);
}

void NewFile::drop() {
  if (handle_ != closed) ::close(static_cast<int>(handle_));
  handle_ = closed;
}

tolvik::Status NewFile::append(std::string_view piece) {
  if (!writeAll(static_cast<int>(handle_), piece)) return systemFailure(errno);
  appended_ += piece.size();
  return std::nullopt;
}

void NewFile::startFlush() {
  if (handle_ == closed || appended_ == flushStarted_) return;
  // Only sets the writing going; close(Flush::toDisk) still flushes the whole file with fsync.
  (void)::sync_file_range(static_cast<int>(handle_), static_cast<off64_t>(flushStarted_),
                          static_cast<off64_t>(appended_ - flushStarted_), SYNC_FILE_RANGE_WRITE);
  flushStarted_ = appended_;
}

tolvik::Status NewFile::close(Flush flush) {
  const int fd = static_cast<int>(std::exchange(handle_, closed));
  if (flush == Flush::toDisk && !flushed(fd)) {
    int error = errno;
    ::close(fd);
    return systemFailure(error);
  }
  if (::close(fd) != 0) return systemFailure(errno);
  return std::nullopt;
}

tolvik::Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return systemFailure(errno);
}

tolvik::Status renameOver(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return systemFailure(errno);
  return std::nullopt;
}

tolvik::Status renameOverFreeingLater(const std::string& from, const std::string& to, const LaterTask& later) {
  // While the replaced file is open, the rename only drops its name; its blocks are freed at the
  // last close. A file that can't be opened (none there, a link) is replaced as renameOver does.
  const int replaced = ::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  tolvik::Status renamed = renameOver(from, to);
  if (replaced < 0) return renamed;
  if (renamed) {
    ::close(replaced);
    return renamed;
  }
  later([replaced] { ::close(replaced); });
  return std::nullopt;
}

tolvik::Status syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return systemFailure(errno);
  int result = ::fsync(fd);
  int error = errno;
  ::close(fd);
  // Some file systems cannot flush a folder at all; their renames are as durable as they get.
  if (result != 0 && error != EINVAL && error != ENOTSUP) return systemFailure(error);
  return std::nullopt;
}

tolvik::Result<std::string> linkTarget(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path current(path);
  for (int hop = 0; hop <= linkHops; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current.string();
    char target[PATH_MAX];
    ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    if (length < 0) return systemFailure(errno);
    if (static_cast<std::size_t>(length) >= sizeof target) return systemFailure(ENAMETOOLONG);
    fs::path next(std::string(target, static_cast<std::size_t>(length)));
    current = (next.is_absolute() ? next : current.parent_path() / next).lexically_normal();
  }
  return systemFailure(ELOOP);
}

tolvik::Status makePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The creation mask may have taken bits away, never added them; set exactly these.
    if (::chmod(folder.c_str(), 0700) != 0) return systemFailure(errno);
    return std::nullopt;
  }
  if (errno != EEXIST) return systemFailure(errno);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return systemFailure(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return systemFailure(EACCES);
  return std::nullopt;
}

}  // namespace platform
