// The kernel's text tables of TCP sockets: plain text, read the same way on every system.
#include "platform/socket_table.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace platform::socket_table {
namespace {

// The kernel's TCP states (include/net/tcp_states.h).
constexpr unsigned synReceived = 3, timeWait = 6, closed = 7, listen = 10, newSynReceived = 12;

// In network order, as the address lies in memory.
std::uint32_t networkOrder(std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  std::uint32_t inMemory = 0;
  for (int i = 3; i >= 0; --i) inMemory = (inMemory << 8) | bytes[i];  // read back as a little-endian word
  return inMemory;
}

// One end as the kernel prints it: each 32-bit word of the address as it lies in memory, read as
// a word of this (little-endian) machine, in eight upper-case hexadecimal digits; then a colon and
// the port in four.
std::string tableEnd(std::uint32_t address, std::uint16_t port, bool inTcp6) {
  char text[48];
  const unsigned word = networkOrder(address);
  if (inTcp6) {
    std::snprintf(text, sizeof text, "0000000000000000%08X%08X:%04X", static_cast<unsigned>(networkOrder(0xFFFF)),
                  word, port);
  } else {
    std::snprintf(text, sizeof text, "%08X:%04X", word, port);
  }
  return text;
}

}  // namespace

std::optional<std::uint32_t> ownerInTable(std::string_view table, bool inTcp6, const SoughtSocket& sought) {
  const TcpEnds& e = sought.ends;
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", e.localPort);
  const std::string local = tableEnd(e.localAddress, e.localPort, inTcp6);
  // A listener on every address takes connections to 127.0.0.1 too.
  const std::string zeros(inTcp6 ? 32 : 8, '0');
  const std::string anyLocal = zeros + port;
  const std::string remote = sought.listening ? zeros + ":0000" : tableEnd(e.remoteAddress, e.remotePort, inTcp6);
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, localField, remoteField, state, queues, timer, retransmits;
    unsigned long uid = 0;
    if (!(fields >> slot >> localField >> remoteField >> state >> queues >> timer >> retransmits >> uid)) continue;
    const bool localMatches = localField == local || (sought.listening && localField == anyLocal);
    if (!localMatches || remoteField != remote) continue;
    if (!stateFits(static_cast<unsigned>(std::strtoul(state.c_str(), nullptr, 16)), sought.listening)) continue;
    return static_cast<std::uint32_t>(uid);
  }
  return std::nullopt;
}

bool stateFits(unsigned state, bool listening) {
  if (listening) return state == listen;
  return state != synReceived && state != timeWait && state != closed && state != listen && state != newSynReceived;
}

SoughtSocket peerOf(const TcpEnds& ends) {
  return SoughtSocket{TcpEnds{ends.remoteAddress, ends.remotePort, ends.localAddress, ends.localPort}, false};
}

SoughtSocket listenerOf(std::uint16_t port) { return SoughtSocket{TcpEnds{0x7F000001u, port, 0, 0}, true}; }

}  // namespace platform::socket_table
