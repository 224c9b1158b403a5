#pragma once
// Whose the other end of a loopback connection is: the server answers only its own account, and a
// start speaks only to its own account's copy. Each lookup is one query of the system's socket
// table: it never waits for another program.
#include <cstdint>
#include <optional>

namespace platform {

// The two ends of an IPv4 TCP connection as one side sees them (addresses and ports in host order).
struct TcpEnds {
  std::uint32_t localAddress = 0;
  std::uint16_t localPort = 0;
  std::uint32_t remoteAddress = 0;
  std::uint16_t remotePort = 0;
};

// The ends of a connected socket (the system's handle); nothing when it is not a connected IPv4 socket.
std::optional<TcpEnds> socketEnds(std::uintptr_t socket);

// Who holds the socket at the other end of `ends` (the one whose local end is our remote end): on
// Linux the user id that owns it, on Windows the id of the process that has it. Nothing when no
// such socket is found, or when the system does not say whose it is (a connection being closed;
// under Wine, a socket no Windows process of ours has used yet).
std::optional<std::uint64_t> peerHolder(const TcpEnds& ends);

// Who holds the socket listening on 127.0.0.1:port (or on every address at that port), as above.
std::optional<std::uint64_t> listenerHolder(std::uint16_t port);

// True when `holder` belongs to the account this program runs as (Linux: the effective user;
// Windows: the user of the process's token).
bool holderIsOwnAccount(std::uint64_t holder);

// True only when the process at the other end of the connected socket is of our own account;
// false when it is another's or cannot be told. Under Wine, where the holder can't be had, the
// kernel's table of the Unix side tells the user instead.
bool peerIsOwnAccount(std::uintptr_t socket);

// True only when the socket listening on 127.0.0.1:port is of our own account.
bool listenerIsOwnAccount(std::uint16_t port);

}  // namespace platform
