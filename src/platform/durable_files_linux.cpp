// Linux: writing a file so that it survives a power cut, and flushing a folder after a rename.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {
namespace {

tolvik::Failure systemFailure(int error) { return tolvik::Failure{std::strerror(error)}; }

}  // namespace

tolvik::Status writeFileDurably(const std::string& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return systemFailure(errno);
  const char* next = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return systemFailure(error);
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd) != 0) {
    int error = errno;
    ::close(fd);
    return systemFailure(error);
  }
  if (::close(fd) != 0) return systemFailure(errno);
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

}  // namespace platform
