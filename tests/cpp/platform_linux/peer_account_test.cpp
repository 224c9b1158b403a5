// The owner of a loopback socket: through socket diagnostics and through /proc/net/tcp{,6}, for a
// connection of our own, one of another user, a listener, and ends that no socket has.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/peer_account.h"
#include "platform/peer_account_linux.h"

namespace {

using platform::TcpEnds;
using platform::socket_table::SoughtSocket;

// Reads to the end of the stream without asking for a size, since files under /proc report a size
// of 0.
std::string fileText(const char* path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A listener on 127.0.0.1 at a port the system chooses.
struct Listening {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = 0;
  // Binding with port 0 lets the system choose, and getsockname reads the choice back. If any step
  // fails, port stays 0.
  Listening() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port = ntohs(address.sin_port);
  }
  ~Listening() { ::close(fd); }
  // Blocks until a connection is waiting. The caller owns the returned descriptor and closes it.
  int accepted() const { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// The kernel completes a loopback connection into the listener's queue before anyone accepts it,
// so one thread can call this first and accepted() afterwards. The caller closes the descriptor.
int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

using platform::socket_table::peerOf;

// Feeds the table reader given texts in place of the /proc files, so the same lookup runs on live
// tables and on made-up rows.
std::optional<std::uint32_t> ownerIn(const std::string& tcp4, const std::string& tcp6, const SoughtSocket& sought) {
  return platform::socket_table::ownerInTables([&](const char* name) { return std::string(name) == "tcp" ? tcp4 : tcp6; },
                                               sought);
}

// Both ends belong to this process, so the effective user must come out as the owner on either
// route.
TEST(PeerAccount, OwnConnectionIsFoundBothWays) {
  Listening listener;
  ASSERT_NE(listener.port, 0);
  const int client = connectTo(listener.port);
  const int server = listener.accepted();
  ASSERT_GE(server, 0);
  const std::optional<TcpEnds> ends = platform::socketEnds(static_cast<std::uintptr_t>(server));
  ASSERT_TRUE(ends);
  // Ports and addresses in TcpEnds are in host byte order, so they compare directly with
  // INADDR_LOOPBACK and the listener's port.
  EXPECT_EQ(ends->localPort, listener.port);
  EXPECT_EQ(ends->remoteAddress, INADDR_LOOPBACK);

  const SoughtSocket peer = peerOf(*ends);
  EXPECT_EQ(platform::linux_sockets::ownerByDiag(peer), geteuid());
  EXPECT_EQ(ownerIn(fileText("/proc/net/tcp"), fileText("/proc/net/tcp6"), peer), geteuid());
  EXPECT_TRUE(platform::peerIsOwnAccount(static_cast<std::uintptr_t>(server)));
  EXPECT_TRUE(platform::listenerIsOwnAccount(listener.port));
  EXPECT_EQ(platform::listenerHolder(listener.port), std::optional<std::uint64_t>(geteuid()));
  ::close(client);
  ::close(server);
}

TEST(PeerAccount, NothingIsFoundForEndsNoSocketHas) {
  Listening listener;
  const int client = connectTo(listener.port);
  const int server = listener.accepted();
  TcpEnds ends = *platform::socketEnds(static_cast<std::uintptr_t>(server));
  // The cast wraps 65535 to 0 instead of leaving the range of a port.
  ends.remotePort = static_cast<std::uint16_t>(ends.remotePort + 1);  // a client port no one has
  EXPECT_EQ(platform::linux_sockets::ownerByDiag(peerOf(ends)), std::nullopt);
  EXPECT_EQ(ownerIn(fileText("/proc/net/tcp"), fileText("/proc/net/tcp6"), peerOf(ends)),
            std::nullopt);
  EXPECT_EQ(platform::peerHolder(ends), std::nullopt);
  ::close(client);
  ::close(server);
  // Once a listener is gone nothing holds its port; a socket that is not connected has no peer.
  std::uint16_t port = 0;
  {
    // The inner scope closes the listener before the lookup; the port number is copied out first.
    Listening gone;
    port = gone.port;
  }
  EXPECT_EQ(platform::listenerHolder(port), std::nullopt);
  const int loose = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_FALSE(platform::peerIsOwnAccount(static_cast<std::uintptr_t>(loose)));
  ::close(loose);
}

TEST(PeerAccount, TablesGiveTheOwnerOfIpv4AndMappedRowsAndSkipRowsWithoutOne) {
  const std::string heading = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  // 127.0.0.1:47955 <- 127.0.0.1:40000, as the kernel prints them on this machine.
  char local[16], remote[16], mapped[40];
  std::snprintf(local, sizeof local, "%08X:BB53", static_cast<unsigned>(htonl(INADDR_LOOPBACK)));
  std::snprintf(remote, sizeof remote, "%08X:9C40", static_cast<unsigned>(htonl(INADDR_LOOPBACK)));
  std::snprintf(mapped, sizeof mapped, "0000000000000000%08X%08X", static_cast<unsigned>(htonl(0xFFFF)),
                static_cast<unsigned>(htonl(INADDR_LOOPBACK)));
  // The state is in hex: 01 is established, 06 TIME_WAIT, 0A listening.
  const auto row = [](const std::string& from, const std::string& to, const char* state, int uid) {
    return "   0: " + from + " " + to + " " + state + " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) +
           "        0 1234 1 0000000000000000 20 4 30 10 -1\n";
  };
  // Seen from the client: its own end, port 40000, comes first, as in the local column of the row
  // it must match.
  const SoughtSocket client{TcpEnds{INADDR_LOOPBACK, 40000, INADDR_LOOPBACK, 47955}, false};
  const SoughtSocket listener{TcpEnds{INADDR_LOOPBACK, 47955, 0, 0}, true};

  struct Case {
    std::string tcp4, tcp6;
    const SoughtSocket& sought;
    std::optional<std::uint32_t> owner;
  } cases[] = {
      {heading + row(remote, local, "01", 1001), heading, client, 1001},
      // In TIME_WAIT the kernel gives 0 as the owner, whoever had the socket.
      {heading + row(remote, local, "06", 0), heading, client, std::nullopt},
      {heading, heading + row(std::string(mapped) + ":9C40", std::string(mapped) + ":BB53", "01", 1002), client, 1002},
      {heading + row(local, "00000000:0000", "0A", 1003), heading, listener, 1003},
      {heading + row("00000000:BB53", "00000000:0000", "0A", 1004), heading, listener, 1004},
      {heading, heading + row(std::string(32, '0') + ":BB53", std::string(32, '0') + ":0000", "0A", 1005), listener, 1005},
      // A connection to the port is no listener, and a listener on another port is not it.
      {heading + row(local, remote, "01", 1006) + row("00000000:BB54", "00000000:0000", "0A", 1007), heading, listener,
       std::nullopt},
      {"", "", client, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ownerIn(c.tcp4, c.tcp6, c.sought), c.owner) << c.tcp4 << c.tcp6;
}

// A child under another user id connects to a listener of this process. Since the two ends now
// have different owners, this also proves that the lookups report the far end and not our own.
TEST(PeerAccount, AnotherUsersConnectionIsNotOurs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  uid_t other = 61000;
  while (getpwuid(other)) ++other;
  Listening listener;
  // Through ready the child says that it is connected; through done the parent lets it go. Until
  // then the child stays alive, because its exit would close the socket being looked up.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  // The group is changed before the user, as a process that has given up root may no longer change
  // its group. Each failing step has its own exit code.
  if (child == 0) {
    // Only calls safe after a fork of a threaded process.
    if (::setresgid(other, other, other) != 0 || ::setresuid(other, other, other) != 0) ::_exit(1);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    if (::read(done[0], &c, 1) < 0) ::_exit(4);
    ::_exit(0);
  }
  char c = 0;
  // Waits for the child's byte, so the connection is already queued when accepted() is called.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const int server = listener.accepted();
  const TcpEnds ends = *platform::socketEnds(static_cast<std::uintptr_t>(server));
  EXPECT_EQ(platform::linux_sockets::ownerByDiag(peerOf(ends)), other);
  EXPECT_EQ(ownerIn(fileText("/proc/net/tcp"), fileText("/proc/net/tcp6"), peerOf(ends)),
            other);
  EXPECT_FALSE(platform::peerIsOwnAccount(static_cast<std::uintptr_t>(server)));
  ::write(done[1], &c, 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A raw status of 0 means a normal exit with code 0, so a failed step or a signal in the child
  // shows up here.
  EXPECT_EQ(status, 0);
  ::close(server);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
