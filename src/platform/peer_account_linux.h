#pragma once
// Linux: the two ways of finding a socket's owner, each on its own so that tests reach both.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/peer_account.h"

namespace platform::linux_sockets {

// The socket sought: its own local and remote ends (a listener's remote end is all zeros).
struct SoughtSocket {
  TcpEnds ends;
  bool listening = false;
};

// The owner's user id through NETLINK_SOCK_DIAG: one exact lookup by both ends. Nothing when the
// query fails, no such socket exists, or it is in a state whose owner the system does not report.
std::optional<std::uint32_t> ownerByDiag(const SoughtSocket& sought);

// The owner's user id as the tables of /proc/net/tcp and /proc/net/tcp6 give it (`tcp4` and `tcp6`
// are their texts); IPv4 ends are found in tcp6 as IPv4-mapped addresses too.
std::optional<std::uint32_t> ownerInTables(std::string_view tcp4, std::string_view tcp6, const SoughtSocket& sought);

}  // namespace platform::linux_sockets
