#pragma once
// Work begun beside the caller on a thread of the program's worker pool, so a save can check its
// text while it writes it, without a thread of its own. The work runs on a pool thread when one
// takes it first, or on the caller's own thread when it waits for it before then: no wait ever
// depends on a free thread, and a pool that can't take work (no thread to be had) only makes the
// work run in turn.
#include <functional>
#include <memory>

namespace tolvik {

// How work is handed to the pool (set by the server; may throw when no thread can take it). Unset,
// side tasks run when they are waited for.
using HandToPool = std::function<void(std::function<void()>)>;
void setSideThreads(HandToPool hand);

// Work that need not be waited for (starting a window, say), handed to the pool; run at once on
// the caller's thread when no pool takes it.
void runBeside(std::function<void()> work);
// The same, where the caller may not run it (an I/O thread): false, and nothing run, when no pool
// took it.
bool handBeside(std::function<void()> work);

class SideTask {
 public:
  explicit SideTask(std::function<void()> work);
  ~SideTask();  // waits
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;
  // Until the work is done; rethrows what it threw.
  void wait();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tolvik
