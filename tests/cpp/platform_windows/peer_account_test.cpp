// The owner of a loopback connection on Windows: the test's own connection is found with this
// process and its user, and a connection whose peer is not in the system's table is refused.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/peer_account.h"

namespace {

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
  const std::optional<platform::TcpEnds> ends = platform::socketEnds(static_cast<std::uintptr_t>(sockets.server));
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->localPort, sockets.port);
  EXPECT_EQ(platform::peerHolder(*ends), std::optional<std::uint64_t>(::GetCurrentProcessId()));
  EXPECT_EQ(platform::listenerHolder(sockets.port), std::optional<std::uint64_t>(::GetCurrentProcessId()));
  EXPECT_TRUE(platform::holderIsOwnAccount(::GetCurrentProcessId()));
  EXPECT_TRUE(platform::peerIsOwnAccount(static_cast<std::uintptr_t>(sockets.server)));
  EXPECT_TRUE(platform::listenerIsOwnAccount(sockets.port));
}

TEST_F(WindowsPeerAccount, APeerThatIsNotFoundIsRefused) {
  Sockets sockets;
  ASSERT_NE(sockets.server, INVALID_SOCKET);
  platform::TcpEnds ends = *platform::socketEnds(static_cast<std::uintptr_t>(sockets.server));
  ends.remotePort = static_cast<std::uint16_t>(ends.remotePort + 1);  // a client port no one has
  EXPECT_EQ(platform::peerHolder(ends), std::nullopt);
  // A socket that is not connected has no peer; a process that does not exist has no user.
  const SOCKET loose = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_FALSE(platform::peerIsOwnAccount(static_cast<std::uintptr_t>(loose)));
  ::closesocket(loose);
  EXPECT_FALSE(platform::holderIsOwnAccount(0xFFFFFFF0u));
  EXPECT_FALSE(platform::listenerIsOwnAccount(static_cast<std::uint16_t>(sockets.port + 1)));
}

}  // namespace
