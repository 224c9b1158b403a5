/*
 * Lowers this process's soft limit on open files to at most 256, has the platform raise it, and
 * compares both the kernel's value and the returned one with the hard limit.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/processes.h"

namespace {

TEST(PlatformOpenFiles, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  // A soft limit above the hard one would be refused by setrlimit, hence the minimum.
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_max, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const std::size_t limit = platform::raiseOpenFileLimit();
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  if (saved.rlim_max != RLIM_INFINITY) {
    EXPECT_EQ(limit, saved.rlim_max);
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
