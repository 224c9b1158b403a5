// Windows: the listener's socket options.
#include <winsock2.h>

#include "platform/listener.h"
#include "platform/text_windows.h"

namespace platform {

tolvik::Status prepareListener(std::uintptr_t socket) {
  // SO_REUSEADDR would let a second socket bind a port that one already listens on; exclusive use
  // refuses every other bind to it, which is what the single-instance check relies on.
  BOOL on = TRUE;
  if (::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof on) != 0)
    return windows::systemFailure(static_cast<DWORD>(::WSAGetLastError()));
  return std::nullopt;
}

}  // namespace platform
