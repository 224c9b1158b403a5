// The activity watch and the busy count.
#include "shell/lifetime.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tolvik {

namespace {

std::mutex seenLock;  // guards lastSeen
LifetimeClock::time_point lastSeen = LifetimeClock::now();

std::mutex busyLock;  // guards busyCount
// A count rather than a flag, so that when one of two overlapping operations ends, the other still
// reads as busy.
std::int32_t busyCount = 0;

std::atomic<std::uint64_t> pageCount{0};

LifetimeClock::duration sinceSeen(LifetimeClock::time_point now) {
  std::lock_guard<std::mutex> hold(seenLock);
  return now - lastSeen;
}

}  // namespace

void seen() { seenAt(LifetimeClock::now()); }

void seenAt(LifetimeClock::time_point when) {
  std::lock_guard<std::mutex> hold(seenLock);
  lastSeen = when;
}

void pageServed() { pageCount.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t pagesServed() { return pageCount.load(std::memory_order_relaxed); }

std::function<bool()> pageServedSinceNow() {
  return [before = pagesServed()] { return pagesServed() > before; };
}

void setBusy(int delta) {
  std::lock_guard<std::mutex> hold(busyLock);
  busyCount += delta;
}

bool busy() {
  std::lock_guard<std::mutex> hold(busyLock);
  return busyCount > 0;
}

void watchWindows(const IdleLimits& limits, const std::function<LifetimeClock::time_point()>& now,
                  const std::function<void(LifetimeClock::duration)>& sleep,
                  const std::function<void()>& endProcess) {
  for (;;) {
    sleep(limits.interval);
    // seenLock is released inside sinceSeen before busy() takes busyLock.
    if (sinceSeen(now()) > limits.idle && !busy()) {
      endProcess();
      return;
    }
  }
}

void startLifetime(const IdleLimits& limits, std::function<void()> endProcess) {
  seen();
  std::thread([limits, endProcess = std::move(endProcess)] {
    watchWindows(limits, [] { return LifetimeClock::now(); },
                 [](LifetimeClock::duration d) { std::this_thread::sleep_for(d); }, endProcess);
  }).detach();
}

}  // namespace tolvik
