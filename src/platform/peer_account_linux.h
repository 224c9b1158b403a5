#pragma once
// Linux: the owner of a socket through NETLINK_SOCK_DIAG, on its own so that tests reach it beside
// the text tables of socket_table.h.
#include <cstdint>
#include <optional>

#include "platform/socket_table.h"

namespace platform::linux_sockets {

// The owner's user id: one exact lookup by both ends. Nothing when the query fails, no such socket
// exists, or it is in a state whose owner the system does not report.
std::optional<std::uint32_t> ownerByDiag(const socket_table::SoughtSocket& sought);

}  // namespace platform::linux_sockets
