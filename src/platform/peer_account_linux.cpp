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

#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace linux_sockets {
namespace {

using socket_table::SoughtSocket;

// Each thread keeps one diagnostics socket for its queries: making one per query would double
// their cost. Replies are told apart by their sequence number.
struct DiagSocket {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  unsigned sequence = 0;
  ~DiagSocket() {
    if (fd >= 0) ::close(fd);
  }
};

std::string procNetTable(const char* name) {
  std::ifstream file(std::string("/proc/net/") + name);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<std::uint32_t> ownerOf(const SoughtSocket& sought) {
  if (std::optional<std::uint32_t> owner = ownerByDiag(sought)) return owner;
  return socket_table::ownerInTables(procNetTable, sought);
}

}  // namespace

std::optional<std::uint32_t> ownerByDiag(const SoughtSocket& sought) {
  thread_local DiagSocket diag;
  if (diag.fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST;  // one socket, found by both its ends
  query.header.nlmsg_seq = ++diag.sequence;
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
  // The kernel answers while it takes the query, so the answer is there already: never wait for
  // it. A reply to an earlier query that was not read is passed over.
  for (;;) {
    alignas(nlmsghdr) char answer[8192];
    const ssize_t got = ::recv(diag.fd, answer, sizeof answer, MSG_DONTWAIT);
    if (got < static_cast<ssize_t>(sizeof(nlmsghdr))) return std::nullopt;
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (!NLMSG_OK(header, static_cast<unsigned>(got))) return std::nullopt;
    if (header->nlmsg_seq != diag.sequence) continue;
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
      return std::nullopt;  // NLMSG_ERROR: no such socket, or no socket diagnostics
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    if (!socket_table::stateFits(found->idiag_state, sought.listening)) return std::nullopt;
    return found->idiag_uid;
  }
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
  return linux_sockets::ownerOf(socket_table::peerOf(ends));
}

std::optional<std::uint64_t> listenerHolder(std::uint16_t port) {
  return linux_sockets::ownerOf(socket_table::listenerOf(port));
}

bool holderIsOwnAccount(std::uint64_t holder) { return holder == ::geteuid(); }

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
