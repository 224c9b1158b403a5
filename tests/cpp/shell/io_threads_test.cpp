// Every file of the program must see one and the same Asio: on Windows its timers run on a thread of
// each I/O context's own, which the context ends when it ends. Were two files built with different
// thread types for it (as the order of includes once decided), that thread would be started as one
// type and joined as the other, never ending and writing into freed memory.
// Asio comes first here, before any header that could bring in the thread library's own.
#include <boost/asio.hpp>
#include <chrono>

#include <gtest/gtest.h>

#include "support/threads.h"

namespace {

TEST(IoThreads, AContextWithATimerLeavesNoThreadBehind) {
  auto contextWithATimer = [] {
    boost::asio::io_context io;
    boost::asio::steady_timer timer(io, std::chrono::milliseconds(1));
    bool fired = false;
    timer.async_wait([&](boost::system::error_code) { fired = true; });
    io.run();
    EXPECT_TRUE(fired);
  };
  contextWithATimer();  // whatever the first one starts once and keeps
  const std::size_t before = testing_support::threadsInProcess();
  for (int i = 0; i < 20; ++i) contextWithATimer();
  EXPECT_LE(testing_support::threadsInProcess(), before + 2);
}

}  // namespace
