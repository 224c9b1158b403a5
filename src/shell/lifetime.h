#pragma once
// Lifetime of the process: the time of the last request, the count of long operations in
// progress, and the watch that ends the process once no window has called for a while.
#include <chrono>
#include <cstdint>
#include <functional>

namespace tolvik {

using LifetimeClock = std::chrono::steady_clock;

// With nothing busy, the process ends once no request has come for longer than this.
inline constexpr auto idleLimit = std::chrono::seconds(45);

// Marks activity: the last request came now.
void seen();
// Marks activity at a given moment (seen() is seenAt(now)); lets a watch on a test clock be driven.
void seenAt(LifetimeClock::time_point when);

// Counts the pages served ("/" and "/kit"), so that a window's opener can tell whether its page
// was asked for.
void pageServed();
std::uint64_t pagesServed();
// For openApp: true once a page was served after this was made.
std::function<bool()> pageServedSinceNow();

// Adds `delta` (+1 or -1) to the count of long operations in progress.
void setBusy(int delta);
// True while some long operation is in progress.
bool busy();

// Holds the busy count up for as long as it lives, so every way out of an operation lowers it.
struct BusyHold {
  BusyHold() { setBusy(+1); }
  ~BusyHold() { setBusy(-1); }
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;
};

// The activity watch's limits: it looks every `interval`, and ends the process once more than
// `idle` has passed since the last request.
struct IdleLimits {
  LifetimeClock::duration idle;
  LifetimeClock::duration interval;
};
inline constexpr IdleLimits productionIdleLimits{std::chrono::seconds(45), std::chrono::seconds(5)};
inline constexpr IdleLimits shortIdleLimits{std::chrono::seconds(3), std::chrono::milliseconds(300)};
// The limits of this executable: productionIdleLimits, or shortIdleLimits in the test build
// tolvik_shortlimits, so that whole-process tests do not wait out the real ones. Defined per
// executable (src/shell/run_limits.cpp), as the identity constants are.
extern const IdleLimits runIdleLimits;

// The activity watch: every `limits.interval`, ends the process (exit code 0) when more than
// `limits.idle` has passed since the last request and nothing is busy. The clock, the sleep and
// the way the process ends are the caller's. It returns only if `endProcess` does (tests).
void watchWindows(const IdleLimits& limits, const std::function<LifetimeClock::time_point()>& now,
                  const std::function<void(LifetimeClock::duration)>& sleep,
                  const std::function<void()>& endProcess);

// Start-up: the last request counts as now, and the watch runs on a thread of its own with the
// real clock and sleep, ending the process through `endProcess`.
void startLifetime(const IdleLimits& limits, std::function<void()> endProcess);

}  // namespace tolvik
