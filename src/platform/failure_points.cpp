/*
 * Counts the failures still owed for each kind: failNext adds to the count and failsNow takes from
 * it.
 */
#include "platform/failure_points.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<int> pending[3];

std::atomic<int>& pendingFor(FailurePoint point) { return pending[static_cast<int>(point)]; }

}  // namespace

void failNext(FailurePoint point, int count) { pendingFor(point) += count; }

bool failsNow(FailurePoint point) {
  std::atomic<int>& left = pendingFor(point);
  int now = left.load(std::memory_order_relaxed);
  // A lost exchange reloads `now`, so two threads can't both take the last failure.
  while (now > 0)
    if (left.compare_exchange_weak(now, now - 1)) return true;
  return false;
}

}  // namespace platform
