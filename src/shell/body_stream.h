#pragma once
// A request body handed on while it arrives (the data document written to its temporary file while
// the rest is still on its way). The I/O thread offers the body's bytes as they land in its buffer;
// they are taken in order, one piece at a time, on the worker pool, never on an I/O thread, while
// the next ones are read. Before the route runs, its thread takes whatever is left, so that no wait
// depends on a free worker.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tolvik {

class BodyStream : public std::enable_shared_from_this<BodyStream> {
 public:
  virtual ~BodyStream() = default;

  // I/O thread: the body now holds `size` bytes from `body`. The buffer was reserved whole, so it
  // stays where it is while pieces of it are taken.
  void offer(const char* body, std::size_t size);
  // I/O thread: the body will not be complete. Its buffer is kept until no piece of it is being
  // taken; then, on the pool, the stream drops what it has made.
  void abandon(std::string body);
  // The route's thread (a worker), once the whole body is in: every byte offered has been taken.
  void finish();

 protected:
  // Takes the next piece; on a worker or the route's thread, one piece at a time, in order.
  virtual void take(std::string_view piece) = 0;
  // After abandon, once nothing is being taken; on the pool.
  virtual void drop() = 0;

 private:
  void takeOffered(std::unique_lock<std::mutex>& hold);

  std::mutex piecesLock;  // guards everything below
  std::condition_variable notTaking;
  const char* body_ = nullptr;
  std::size_t offered_ = 0, taken_ = 0;
  bool handed_ = false;  // the pool has a task to take what is offered
  bool taking_ = false;  // a thread is in take()
  bool abandoned_ = false;
  std::string kept_;  // an abandoned body's buffer
};

// Makes the stream of a route's body; empty where the route takes its body whole.
using BodyStreamMaker = std::function<std::shared_ptr<BodyStream>()>;

}  // namespace tolvik
