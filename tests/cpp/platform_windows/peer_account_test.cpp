// The owner of a loopback connection on Windows: the test's own connection is found with this
// process and its user, and ends whose peer is in no table are refused.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <fstream>
#include <iterator>

#include "platform/peer_account.h"
#include "platform/socket_table.h"

namespace {

std::string text(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Sockets {
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  SOCKET client = INVALID_SOCKET, server = INVALID_SOCKET;
  std::uint16_t port = 0;

  Sockets() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port = ntohs(address.sin_port);
    client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    server = ::accept(listener, nullptr, nullptr);
  }
  ~Sockets() {
    for (SOCKET s : {listener, client, server})
      if (s != INVALID_SOCKET) ::closesocket(s);
  }
};

class WindowsPeerAccount : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &wsa), 0); }
  void TearDown() override { ::WSACleanup(); }
  WSADATA wsa{};
};

TEST_F(WindowsPeerAccount, OwnConnectionIsFoundWithItsProcessAndUser) {
  Sockets sockets;
  ASSERT_NE(sockets.server, INVALID_SOCKET);
  // Before either end has been used: Wine's table has no process for it yet, and the account
  // comes from the Unix side's table.
  EXPECT_TRUE(platform::peerIsOwnAccount(static_cast<std::uintptr_t>(sockets.server)));
  EXPECT_TRUE(platform::listenerIsOwnAccount(sockets.port));
  // Once the client has sent, the system's table names its process: this one.
  char byte = 'x';
  ASSERT_EQ(::send(sockets.client, &byte, 1, 0), 1);
  ASSERT_EQ(::recv(sockets.server, &byte, 1, 0), 1);
  const std::optional<platform::TcpEnds> ends = platform::socketEnds(static_cast<std::uintptr_t>(sockets.server));
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->localPort, sockets.port);
  EXPECT_EQ(platform::peerHolder(*ends), std::optional<std::uint64_t>(::GetCurrentProcessId()));
  EXPECT_TRUE(platform::holderIsOwnAccount(::GetCurrentProcessId()));
  EXPECT_TRUE(platform::peerIsOwnAccount(static_cast<std::uintptr_t>(sockets.server)));
}

TEST_F(WindowsPeerAccount, APeerThatIsNotFoundIsRefused) {
  Sockets sockets;
  ASSERT_NE(sockets.server, INVALID_SOCKET);
  const platform::TcpEnds real = *platform::socketEnds(static_cast<std::uintptr_t>(sockets.server));
  platform::TcpEnds ends = real;
  ends.remotePort = static_cast<std::uint16_t>(ends.remotePort + 1);  // a client port no one has
  EXPECT_EQ(platform::peerHolder(ends), std::nullopt);
  // Nor is it in the kernel's table of the Unix side, which the check asks under Wine (where the
  // real connection is).
  const std::string tcp4 = text("Z:/proc/net/tcp"), tcp6 = text("Z:/proc/net/tcp6");
  if (!tcp4.empty()) {
    using platform::socket_table::peerOf;
    const auto tables = [&](const char* name) { return std::string(name) == "tcp" ? tcp4 : tcp6; };
    EXPECT_EQ(platform::socket_table::ownerInTables(tables, peerOf(ends)), std::nullopt);
    EXPECT_NE(platform::socket_table::ownerInTables(tables, peerOf(real)), std::nullopt);
  }
  // A socket that is not connected has no peer; a process that does not exist has no user.
  const SOCKET loose = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_FALSE(platform::peerIsOwnAccount(static_cast<std::uintptr_t>(loose)));
  ::closesocket(loose);
  EXPECT_FALSE(platform::holderIsOwnAccount(0xFFFFFFF0u));
  EXPECT_FALSE(platform::listenerIsOwnAccount(static_cast<std::uint16_t>(sockets.port + 1)));
}

}  // namespace
