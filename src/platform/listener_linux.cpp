// Linux: the listener's socket options.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/listener.h"

namespace platform {

tolvik::Status prepareListener(std::uintptr_t socket) {
  // SO_REUSEADDR lets a new instance take the port while old connections linger in TIME_WAIT; on
  // Linux it never lets two sockets listen on one port (SO_REUSEPORT would, and is not used).
  int on = 1;
  if (::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
    return tolvik::Failure{std::strerror(errno)};
  return std::nullopt;
}

}  // namespace platform
