#pragma once
// Failures made to happen, for tests: the next few starts of work on a thread, writes of a file or
// flushes of one to the disk fail as the system's own would (no thread to be had, a full disk, an
// input/output error). Nothing fails unless a test asks.
namespace platform {

enum class FailurePoint { threadStart, write, flush };

// The next `count` operations of that kind fail.
void failNext(FailurePoint point, int count = 1);
// True (once for each failure asked for) when this operation is to fail; the platform's code asks
// before it does the operation.
bool failsNow(FailurePoint point);

}  // namespace platform
