// The account checks, the same on every system over the lookups of peer_account_<system>.cpp.
#include "platform/peer_account.h"

namespace platform {

bool peerIsOwnAccount(std::uintptr_t socket) {
  const std::optional<TcpEnds> ends = socketEnds(socket);
  if (!ends) return false;
  const std::optional<std::uint64_t> holder = peerHolder(*ends);
  return holder && holderIsOwnAccount(*holder);
}

bool listenerIsOwnAccount(std::uint16_t port) {
  const std::optional<std::uint64_t> holder = listenerHolder(port);
  return holder && holderIsOwnAccount(*holder);
}

}  // namespace platform
