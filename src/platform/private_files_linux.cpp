// Linux: a file 0600 and a folder 0700, through a descriptor opened without following links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/private_files.h"

namespace platform {

tolvik::Status keepToOwner(const std::string& path) {
  // O_NONBLOCK: a fifo planted at the name must not hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return tolvik::Failure{std::strerror(errno)};
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (info.st_uid != ::geteuid() || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) {
    error = EPERM;
  } else {
    const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
    if ((info.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) error = errno;
  }
  ::close(fd);
  if (error) return tolvik::Failure{std::strerror(error)};
  return std::nullopt;
}

}  // namespace platform
