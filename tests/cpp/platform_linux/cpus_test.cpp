// The processors the process may run on come from its affinity, not from what the machine has.
#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/cpus.h"

namespace {

TEST(UsableCpus, FollowTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(platform::usableCpus(), static_cast<unsigned>(CPU_COUNT(&all)));
  // On a thread of its own, so the rest of the tests keep their processors.
  unsigned one = 0;
  std::thread([&] {
    cpu_set_t first;
    CPU_ZERO(&first);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &first);
        break;
      }
    if (sched_setaffinity(0, sizeof first, &first) == 0) one = platform::usableCpus();
  }).join();
  EXPECT_EQ(one, 1u);
}

}  // namespace
