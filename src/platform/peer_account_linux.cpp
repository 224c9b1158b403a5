// Linux: a loopback socket's owner through NETLINK_SOCK_DIAG, with /proc/net/tcp and /proc/net/tcp6
// where the kernel has no socket diagnostics; compared with the effective user id.
#include "platform/peer_account_linux.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace platform {
namespace linux_sockets {
namespace {

// The kernel's TCP states whose owner it reports as 0 whoever had the socket: a connection half
// made, one in TIME_WAIT, and one closed.
constexpr unsigned char synReceived = 3, timeWait = 6, closed = 7, listen = 10, newSynReceived = 12;

bool stateFits(unsigned state, bool listening) {
  if (listening) return state == listen;
  return state != synReceived && state != timeWait && state != closed && state != listen && state != newSynReceived;
}

// Closes a descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// One table's address as the kernel prints it: each 32-bit word of the address, as it lies in
// memory, in eight upper-case hexadecimal digits; then a colon and the port in four.
std::string tableEnd(std::uint32_t address, std::uint16_t port, bool inTcp6) {
  char text[48];
  const unsigned word = htonl(address);
  if (inTcp6) {
    std::snprintf(text, sizeof text, "0000000000000000%08X%08X:%04X", static_cast<unsigned>(htonl(0xFFFF)), word, port);
  } else {
    std::snprintf(text, sizeof text, "%08X:%04X", word, port);
  }
  return text;
}

std::optional<std::uint32_t> ownerInTable(std::string_view table, bool inTcp6, const SoughtSocket& sought) {
  const TcpEnds& e = sought.ends;
  // A listener on every address takes connections to 127.0.0.1 too.
  const std::string local = tableEnd(e.localAddress, e.localPort, inTcp6);
  const std::string anyLocal = inTcp6 ? std::string(32, '0') + ":" + tableEnd(0, e.localPort, false).substr(9)
                                      : tableEnd(0, e.localPort, false);
  const std::string remote = sought.listening ? (inTcp6 ? std::string(32, '0') + ":0000" : std::string("00000000:0000"))
                                              : tableEnd(e.remoteAddress, e.remotePort, inTcp6);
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
    if (!stateFits(static_cast<unsigned>(std::stoul(state, nullptr, 16)), sought.listening)) continue;
    return static_cast<std::uint32_t>(uid);
  }
  return std::nullopt;
}

std::string fileText(const char* path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<std::uint32_t> ownerOf(const SoughtSocket& sought) {
  if (std::optional<std::uint32_t> owner = ownerByDiag(sought)) return owner;
  return ownerInTables(fileText("/proc/net/tcp"), fileText("/proc/net/tcp6"), sought);
}

}  // namespace

std::optional<std::uint32_t> ownerByDiag(const SoughtSocket& sought) {
  Descriptor diag{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
  if (diag.fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST;  // one socket, found by both its ends
  query.request.sdiag_family = AF_INET;
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = ~0u;
  query.request.id.idiag_src[0] = htonl(sought.ends.localAddress);
  query.request.id.idiag_sport = htons(sought.ends.localPort);
  query.request.id.idiag_dst[0] = htonl(sought.ends.remoteAddress);
  query.request.id.idiag_dport = htons(sought.ends.remotePort);
  query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(diag.fd, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof query))
    return std::nullopt;
  // The kernel answers while it takes the query, so the answer is there already: never wait for it.
  alignas(nlmsghdr) char answer[8192];
  const ssize_t got = ::recv(diag.fd, answer, sizeof answer, MSG_DONTWAIT);
  if (got < static_cast<ssize_t>(sizeof(nlmsghdr))) return std::nullopt;
  const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
  if (!NLMSG_OK(header, static_cast<unsigned>(got)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
    return std::nullopt;  // NLMSG_ERROR: no such socket, or no socket diagnostics
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
  if (!stateFits(found->idiag_state, sought.listening)) return std::nullopt;
  return found->idiag_uid;
}

std::optional<std::uint32_t> ownerInTables(std::string_view tcp4, std::string_view tcp6, const SoughtSocket& sought) {
  if (std::optional<std::uint32_t> owner = ownerInTable(tcp4, false, sought)) return owner;
  return ownerInTable(tcp6, true, sought);
}

}  // namespace linux_sockets

std::optional<TcpEnds> socketEnds(std::uintptr_t socket) {
  sockaddr_in local{}, remote{};
  socklen_t localSize = sizeof local, remoteSize = sizeof remote;
  const int fd = static_cast<int>(socket);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || local.sin_family != AF_INET ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0 || remote.sin_family != AF_INET)
    return std::nullopt;
  return TcpEnds{ntohl(local.sin_addr.s_addr), ntohs(local.sin_port), ntohl(remote.sin_addr.s_addr),
                 ntohs(remote.sin_port)};
}

std::optional<std::uint64_t> peerHolder(const TcpEnds& ends) {
  // The peer's socket has our ends the other way round.
  linux_sockets::SoughtSocket peer;
  peer.ends = TcpEnds{ends.remoteAddress, ends.remotePort, ends.localAddress, ends.localPort};
  return linux_sockets::ownerOf(peer);
}

std::optional<std::uint64_t> listenerHolder(std::uint16_t port) {
  linux_sockets::SoughtSocket listener;
  listener.ends.localAddress = INADDR_LOOPBACK;
  listener.ends.localPort = port;
  listener.listening = true;
  return linux_sockets::ownerOf(listener);
}

bool holderIsOwnAccount(std::uint64_t holder) { return holder == ::geteuid(); }

}  // namespace platform
