// The activity watch on a test clock: its rhythm, the 45-second bound and the busy count.
#include "shell/lifetime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tolvik::LifetimeClock;

// Runs the watch on a clock that moves only when the watch sleeps. `onTick` runs after each sleep
// with the tick's number (1 for the first) and the clock's reading.
struct WatchRun {
  LifetimeClock::time_point start = LifetimeClock::now();
  LifetimeClock::time_point clock = start;
  std::vector<LifetimeClock::duration> sleeps;
  int endings = 0;
  LifetimeClock::time_point endedAt{};

  void run(const std::function<void(int, LifetimeClock::time_point)>& onTick = {}) {
    tolvik::watchWindows(
        tolvik::productionIdleLimits, [this] { return clock; },
        [this, onTick](LifetimeClock::duration d) {
          if (sleeps.size() >= 10000) throw std::runtime_error("the watch never ended");
          sleeps.push_back(d);
          clock += d;
          if (onTick) onTick(static_cast<int>(sleeps.size()), clock);
        },
        [this] {
          ++endings;
          endedAt = clock;
        });
  }
  LifetimeClock::duration endedAfter() const { return endedAt - start; }
};

class LifetimeWatch : public ::testing::Test {
 protected:
  void TearDown() override { tolvik::seen(); }
};

TEST(LifetimeLimits, TheProgramLooksEveryFiveSecondsAndEndsAfterFortyFive) {
  EXPECT_EQ(tolvik::productionIdleLimits.idle, 45s);
  EXPECT_EQ(tolvik::productionIdleLimits.interval, 5s);
  // What an executable built as the program is runs with.
  EXPECT_EQ(tolvik::runIdleLimits.idle, tolvik::productionIdleLimits.idle);
  EXPECT_EQ(tolvik::runIdleLimits.interval, tolvik::productionIdleLimits.interval);
}

TEST_F(LifetimeWatch, IdleEndsAtTheFirstTestPastFortyFiveSecondsEveryFiveSeconds) {
  WatchRun watch;
  tolvik::seenAt(watch.start);
  watch.run();
  EXPECT_EQ(watch.endings, 1);
  // 45 s exactly at the ninth test does not end it; the tenth, at 50 s, does.
  EXPECT_EQ(watch.endedAfter(), 50s);
  ASSERT_EQ(watch.sleeps.size(), 10u);
  for (auto d : watch.sleeps) EXPECT_EQ(d, 5s);
}

TEST_F(LifetimeWatch, ElapsedTimeMustBeStrictlyGreaterThanFortyFiveSeconds) {
  struct Case {
    LifetimeClock::duration seenBeforeStart;
    LifetimeClock::duration endsAfter;
  };
  const Case cases[] = {
      {0ns, 50s},  // 45 s exactly at a test: keeps running
      {1ns, 45s},  // 45 s and a nanosecond: ends
      {40s, 10s},  // the second test sees 50 s
      {41s, 5s},   // the first test sees 46 s
  };
  for (const auto& c : cases) {
    WatchRun watch;
    tolvik::seenAt(watch.start - c.seenBeforeStart);
    watch.run();
    EXPECT_EQ(watch.endings, 1);
    EXPECT_EQ(watch.endedAfter(), c.endsAfter) << "seen " << c.seenBeforeStart.count() << " ns before start";
  }
}

TEST_F(LifetimeWatch, RequestsEveryFiveSecondsKeepItAliveUntilTheyStop) {
  WatchRun watch;
  tolvik::seenAt(watch.start);
  // A window polls at every tick for 500 s, then closes.
  watch.run([](int tick, LifetimeClock::time_point now) {
    if (tick <= 100) tolvik::seenAt(now - 1s);
  });
  EXPECT_EQ(watch.endings, 1);
  // Last request at 499 s; the test at 545 s sees 46 s.
  EXPECT_EQ(watch.endedAfter(), 545s);
}

TEST_F(LifetimeWatch, BusyHoldsItOffAndItEndsAtTheFirstTestAfterward) {
  WatchRun watch;
  tolvik::seenAt(watch.start);
  {
    auto export1 = std::make_unique<tolvik::BusyHold>();
    auto export2 = std::make_unique<tolvik::BusyHold>();
    watch.run([&](int tick, LifetimeClock::time_point) {
      if (tick == 20) export1.reset();  // one export ends at 100 s, the other still runs
      if (tick == 30) export2.reset();  // the last one ends just before the test at 150 s
      EXPECT_EQ(tolvik::busy(), tick < 30) << "tick " << tick;
    });
  }
  EXPECT_EQ(watch.endings, 1);
  EXPECT_EQ(watch.endedAfter(), 150s);
}

TEST_F(LifetimeWatch, BusyEndingBeforeTheIdleBoundChangesNothing) {
  WatchRun watch;
  tolvik::seenAt(watch.start);
  auto hold = std::make_unique<tolvik::BusyHold>();
  watch.run([&](int tick, LifetimeClock::time_point) {
    if (tick == 2) hold.reset();
  });
  EXPECT_EQ(watch.endedAfter(), 50s);
}

TEST(LifetimeBusy, CountsUpAndDown) {
  EXPECT_FALSE(tolvik::busy());
  tolvik::setBusy(+1);
  tolvik::setBusy(+1);
  tolvik::setBusy(-1);
  EXPECT_TRUE(tolvik::busy());
  tolvik::setBusy(-1);
  EXPECT_FALSE(tolvik::busy());
  {
    tolvik::BusyHold hold;
    EXPECT_TRUE(tolvik::busy());
  }
  EXPECT_FALSE(tolvik::busy());
}

TEST_F(LifetimeWatch, EndsHoldingNoLock) {
  // Ending calls back into both locks; a watch that held either would never get here.
  auto done = std::async(std::launch::async, [] {
    WatchRun watch;
    tolvik::seenAt(watch.start - 1h);
    tolvik::watchWindows(tolvik::productionIdleLimits, [&] { return watch.clock; }, [](LifetimeClock::duration) {},
                         [] {
                           tolvik::seen();
                           tolvik::setBusy(+1);
                           tolvik::setBusy(-1);
                           (void)tolvik::busy();
                         });
  });
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
}

}  // namespace
