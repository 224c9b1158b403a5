#pragma once
// The kernel's text tables of TCP sockets (/proc/net/tcp and /proc/net/tcp6), with the user that
// owns each socket: read on Linux where socket diagnostics are missing, and by the Windows build
// under Wine, whose own table cannot name the process of a socket that no Windows process holds.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/peer_account.h"

namespace platform::socket_table {

// The socket sought: its own local and remote ends (a listener's remote end is all zeros).
struct SoughtSocket {
  TcpEnds ends;
  bool listening = false;
};

// The peer of a connection with `ends` (its ends the other way round), and the listener of a port.
SoughtSocket peerOf(const TcpEnds& ends);
SoughtSocket listenerOf(std::uint16_t port);

// The owner's user id as one table gives it (`table` is its text; `inTcp6` for /proc/net/tcp6,
// where IPv4 ends are found as IPv4-mapped addresses). Nothing when no row fits, or the row is in a
// state whose owner the kernel gives as 0 whoever had the socket (half made, in TIME_WAIT, closed).
std::optional<std::uint32_t> ownerInTable(std::string_view table, bool inTcp6, const SoughtSocket& sought);

// The owner from /proc/net/tcp, else from /proc/net/tcp6, read by `readTable` ("tcp" or "tcp6"
// given) only when needed: a socket of an IPv4 program is found in the first.
template <typename ReadTable>
std::optional<std::uint32_t> ownerInTables(const ReadTable& readTable, const SoughtSocket& sought) {
  if (std::optional<std::uint32_t> owner = ownerInTable(readTable("tcp"), false, sought)) return owner;
  return ownerInTable(readTable("tcp6"), true, sought);
}

// The TCP states whose rows carry a real owner: a listener, or a connection made and not closed.
bool stateFits(unsigned state, bool listening);

}  // namespace platform::socket_table
