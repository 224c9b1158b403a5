#include "shell/body_stream.h"

#include <utility>

#include "common/side_task.h"

namespace tolvik {

void BodyStream::offer(const char* body, std::size_t size) {
  {
    std::lock_guard guard(piecesLock);
    body_ = body;
    offered_ = size;
    // A thread taking pieces, or a task that will, sees the new bytes.
    if (handed_ || taking_ || abandoned_ || taken_ == offered_) return;
    handed_ = true;
  }
  const bool handed = handBeside([self = shared_from_this()] {
    std::unique_lock hold(self->piecesLock);
    self->handed_ = false;
    if (!self->taking_) self->takeOffered(hold);
  });
  if (!handed) {
    // No thread to be had: the route's thread takes it all.
    std::lock_guard guard(piecesLock);
    handed_ = false;
  }
}

void BodyStream::takeOffered(std::unique_lock<std::mutex>& hold) {
  taking_ = true;
  while (!abandoned_ && taken_ < offered_) {
    const std::string_view piece(body_ + taken_, offered_ - taken_);
    hold.unlock();
    take(piece);
    hold.lock();
    taken_ += piece.size();
  }
  taking_ = false;
  notTaking.notify_all();
}

void BodyStream::finish() {
  std::unique_lock hold(piecesLock);
  notTaking.wait(hold, [this] { return !taking_; });
  takeOffered(hold);
}

void BodyStream::abandon(std::string body) {
  {
    std::lock_guard guard(piecesLock);
    abandoned_ = true;
    kept_ = std::move(body);
  }
  auto dropAll = [self = shared_from_this()] {
    std::unique_lock hold(self->piecesLock);
    self->notTaking.wait(hold, [&] { return !self->taking_; });
    std::string freed = std::move(self->kept_);
    hold.unlock();
    self->drop();
  };
  // No thread to be had: the stream's owner drops it when it lets the stream go.
  (void)handBeside(dropAll);
}

}  // namespace tolvik
