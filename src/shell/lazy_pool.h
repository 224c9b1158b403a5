#pragma once
// A thread pool whose threads start with the first work handed to it: most runs of the program
// never need some of its pools, and each thread started is start-up time and memory.
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <mutex>
#include <optional>

namespace tolvik {

class LazyPool {
 public:
  explicit LazyPool(std::size_t threads) : threads_(threads) {}
  LazyPool(const LazyPool&) = delete;
  LazyPool& operator=(const LazyPool&) = delete;

  // The pool's executor; the first call starts its threads.
  boost::asio::thread_pool::executor_type executor() {
    std::call_once(started_, [this] { pool_.emplace(threads_); });
    return pool_->get_executor();
  }
  // Waits for the work handed to the pool, when it was ever started; it is never started after.
  void join() {
    std::call_once(started_, [] {});
    if (pool_) pool_->join();
  }

 private:
  std::size_t threads_;
  std::once_flag started_;
  std::optional<boost::asio::thread_pool> pool_;
};

}  // namespace tolvik
