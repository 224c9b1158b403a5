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

// The activity watch: every 5 seconds, ends the process (exit code 0) when more than 45 seconds
// have passed since the last request and nothing is busy. The clock, the sleep and the way the
// process ends are the caller's. It returns only if `endProcess` does (tests).
void watchWindows(const std::function<LifetimeClock::time_point()>& now,
                  const std::function<void(LifetimeClock::duration)>& sleep,
                  const std::function<void()>& endProcess);

// Start-up: the last request counts as now, and the watch runs on a thread of its own with the
// real clock and sleep, ending the process through `endProcess`.
void startLifetime(std::function<void()> endProcess);

}  // namespace tolvik
