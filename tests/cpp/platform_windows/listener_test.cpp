// The loopback listener on Windows takes its port for itself alone.
#include <gtest/gtest.h>
#include <winsock2.h>

#include "shell/server.h"

namespace {

// Wine follows Linux's rules for ports, so the outcome alone would pass with SO_REUSEADDR too: the
// option itself is what is checked.
TEST(WindowsListener, ExclusiveAddressUseIsSetAndReuseAddressIsNot) {
  auto listener = tolvik::listenLoopback(0);
  ASSERT_TRUE(listener);
  const auto socket = static_cast<SOCKET>(tolvik::listenerHandle(*listener));
  auto option = [&](int name) {
    BOOL value = FALSE;
    int size = sizeof value;
    EXPECT_EQ(::getsockopt(socket, SOL_SOCKET, name, reinterpret_cast<char*>(&value), &size), 0);
    return value != FALSE;
  };
  EXPECT_TRUE(option(SO_EXCLUSIVEADDRUSE));
  EXPECT_FALSE(option(SO_REUSEADDR));
  // A second listener on its port is refused.
  EXPECT_FALSE(tolvik::listenLoopback(tolvik::listenerPort(*listener)));
}

}  // namespace
