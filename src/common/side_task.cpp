/*
 * Hands work to a pool through one shared function, which is copied under its lock and called
 * outside it. A SideTask offers its work to the pool, and wait() tries to claim the same work:
 * whichever thread first moves the step from waiting to running does it, and the other returns or
 * waits for done.
 */
#include "common/side_task.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace tolvik {
namespace {

std::mutex sideThreadsLock;  // guards sideThreads
HandToPool sideThreads;

}  // namespace

void setSideThreads(HandToPool hand) {
  std::lock_guard guard(sideThreadsLock);
  sideThreads = std::move(hand);
}

bool handBeside(std::function<void()> work) {
  HandToPool hand;
  {
    std::lock_guard guard(sideThreadsLock);
    hand = sideThreads;
  }
  if (!hand) return false;
  try {
    hand(std::move(work));
    return true;
  } catch (...) {
    return false;  // no thread to take it
  }
}

void runBeside(std::function<void()> work) {
  // handBeside gets a copy, so the work is still whole here when no pool takes it.
  if (!handBeside(work)) work();
}

struct SideTask::State {
  std::mutex stepLock;  // guards step and failure
  std::condition_variable doneSignal;
  enum class Step { waiting, running, done } step = Step::waiting;
  std::function<void()> work;
  std::exception_ptr failure;

  // Runs the work unless another thread has taken it.
  void runIfWaiting() {
    {
      std::lock_guard guard(stepLock);
      if (step != Step::waiting) return;
      step = Step::running;
    }
    std::exception_ptr thrown;
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
    }
    std::lock_guard guard(stepLock);
    failure = thrown;
    step = Step::done;
    doneSignal.notify_all();
  }
};

SideTask::SideTask(std::function<void()> work) : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
  HandToPool hand;
  {
    std::lock_guard guard(sideThreadsLock);
    hand = sideThreads;
  }
  if (!hand) return;
  try {
    // The lambda shares ownership of the state, so a pool thread that comes late, even after the
    // SideTask is gone, finds the step done and returns.
    hand([state = state_] { state->runIfWaiting(); });
  } catch (...) {
    // No thread to take it: it runs when waited for.
  }
}

SideTask::~SideTask() {
  try {
    wait();
  } catch (...) {
  }
}

void SideTask::wait() {
  state_->runIfWaiting();
  std::unique_lock hold(state_->stepLock);
  state_->doneSignal.wait(hold, [&] { return state_->step == State::Step::done; });
  // The exchange clears the failure, so a second wait(), such as the destructor's, does not throw
  // it again.
  if (std::exception_ptr failure = std::exchange(state_->failure, nullptr)) std::rethrow_exception(failure);
}

}  // namespace tolvik
