// The loopback listener on Windows takes its port for itself alone.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <boost/asio.hpp>

#include "platform/platform.h"
#include "shell/server.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TEST(WindowsListener, ExclusiveAddressUseIsSetAndReuseAddressIsNot) {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  acceptor.open(tcp::v4());
  ASSERT_FALSE(platform::prepareListener(static_cast<std::uintptr_t>(acceptor.native_handle())));
  auto option = [&](int name) {
    BOOL value = FALSE;
    int size = sizeof value;
    EXPECT_EQ(::getsockopt(acceptor.native_handle(), SOL_SOCKET, name, reinterpret_cast<char*>(&value), &size), 0);
    return value != FALSE;
  };
  EXPECT_TRUE(option(SO_EXCLUSIVEADDRUSE));
  EXPECT_FALSE(option(SO_REUSEADDR));

  // And the program's own listener: a second one on its port is refused.
  auto first = tolvik::listenLoopback(0);
  ASSERT_TRUE(first);
  EXPECT_FALSE(tolvik::listenLoopback(tolvik::listenerPort(*first)));
}

}  // namespace
