/*
 * Each test has a lambda record the id of the thread it runs on and compares it with its own,
 * which tells pool work from work done by the caller. The installed hook outlasts the call that
 * sets it, so the tests end with it cleared, through the guard's destructor or by hand.
 */
#include "common/side_task.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

struct Pool {
  boost::asio::thread_pool pool{1};
  Pool() {
    tolvik::setSideThreads([this](std::function<void()> task) { boost::asio::post(pool, std::move(task)); });
  }
  // The hook's lambda holds `this`, so it is cleared before the pool goes; the join then lets
  // posted tasks finish.
  ~Pool() {
    tolvik::setSideThreads(nullptr);
    pool.join();
  }
};

TEST(SideTask, RunsOnAPoolThreadBesideTheCaller) {
  Pool pool;
  std::promise<void> begun;
  std::thread::id ranOn;
  tolvik::SideTask task([&] {
    ranOn = std::this_thread::get_id();
    begun.set_value();
  });
  begun.get_future().wait();  // taken by the pool while the caller has not waited yet
  task.wait();
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(SideTask, RunsOnTheCallerWhenNoThreadTakesItAndPassesOnWhatItThrew) {
  // a pool that can't take work, and a pool kept busy: the wait runs the work itself
  tolvik::setSideThreads([](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  std::thread::id ranOn;
  tolvik::SideTask refused([&] { ranOn = std::this_thread::get_id(); });
  refused.wait();
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  Pool pool;
  std::promise<void> release;
  // The pool has one thread and this task blocks it, so the two tasks below can't start there
  // before `release` is set.
  boost::asio::post(pool.pool, [done = release.get_future().share()] { done.wait(); });
  tolvik::SideTask queued([&] { ranOn = std::this_thread::get_id(); });
  tolvik::SideTask throwing([] { throw std::runtime_error("failed"); });
  queued.wait();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_THROW(throwing.wait(), std::runtime_error);
  release.set_value();
}

TEST(SideTask, WorkNotWaitedForGoesToThePoolOrRunsAtOnce) {
  std::thread::id ranOn;
  {
    Pool pool;
    std::promise<void> done;
    tolvik::runBeside([&] {
      ranOn = std::this_thread::get_id();
      done.set_value();
    });
    done.get_future().wait();
    EXPECT_NE(ranOn, std::this_thread::get_id());
  }
  tolvik::setSideThreads([](std::function<void()>) { throw std::runtime_error("no thread"); });
  // The hook refuses by throwing, so the lambda must have run before runBeside returns; nothing is
  // waited for here.
  tolvik::runBeside([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  tolvik::setSideThreads(nullptr);
}

}  // namespace
