/*
 * Fills a string from getrandom, looping because one call may return fewer bytes than asked.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "platform/random.h"

namespace platform {

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = getrandom(out.data() + filled, count - filled, 0);
    if (n < 0) {
      // A signal interrupted the call before it gave bytes; ask again.
      if (errno == EINTR) continue;
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace platform
