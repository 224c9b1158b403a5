// Bodies handed to their route's stream while they arrive: taken in order on the worker pool, never on
// an I/O thread, all of it before the route runs; dropped on the pool when the client stops midway.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/failure_points.h"
#include "shell/body_stream.h"
#include "shell/routes.h"
#include "shell/server.h"
#include "support/raw_connection.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RawConnection;

// What the streams of one server were given, and on which threads.
struct Seen {
  std::mutex lock;  // guards all below
  std::string taken;
  // The OnIo counts are the part of takes and drops that ran on an I/O thread, so the tests expect
  // them to stay 0.
  int takes = 0, takesOnIo = 0, drops = 0, dropsOnIo = 0, routes = 0;
  bool routeHadStream = false, routeSawAllTaken = false;
  std::string routeBody;
};

// Keeps only a reference to the server's Seen, so what was taken can still be read after the
// stream itself is gone; the Seen must outlive every stream.
struct Recording : tolvik::BodyStream {
  Recording(Seen& seen, std::function<bool()> onIo) : seen(seen), onIo(std::move(onIo)) {}
  void take(std::string_view piece) override {
    std::lock_guard hold(seen.lock);
    seen.taken.append(piece);
    ++seen.takes;
    // The bool adds 1 when this call runs on one of the listener's I/O threads, otherwise 0.
    seen.takesOnIo += onIo();
  }
  void drop() override {
    std::lock_guard hold(seen.lock);
    ++seen.drops;
    seen.dropsOnIo += onIo();
  }
  Seen& seen;
  std::function<bool()> onIo;
};

class StreamServer {
 public:
  // Port 0 lets the system pick a free port, which is read back into the address before serving
  // starts, so a test can connect as soon as the constructor returns.
  explicit StreamServer(std::size_t streamFrom) : listener_(tolvik::listenLoopback(0)) {
    address = "127.0.0.1:" + std::to_string(tolvik::listenerPort(*listener_));
    tolvik::FrontDoor door;
    door.admit = [this](const tolvik::Request&) {
      tolvik::Admission admission{std::nullopt, tolvik::Lane::Workers, true};
      admission.stream = [this] {
        return std::make_shared<Recording>(seen, [this] { return tolvik::onIoThread(*listener_); });
      };
      return admission;
    };
    door.respond = [this](const tolvik::Admission&, const tolvik::Request& request) {
      std::lock_guard hold(seen.lock);
      ++seen.routes;
      seen.routeHadStream = request.stream != nullptr;
      // Compared at the moment the route runs: a piece still to be taken, or taken out of order,
      // makes this false.
      seen.routeSawAllTaken = seen.taken == request.body;
      seen.routeBody = request.body;
      return tolvik::emptyReply(204);
    };
    tolvik::ServerLimits limits;
    limits.streamBodyBytes = streamFrom;
    // The door and limits are copied into the thread because the constructor's locals end here.
    // The door's callbacks still use this object, so it must stay in place until the join.
    thread_ = std::thread([this, door, limits] { tolvik::serve(listener_, door, limits); });
  }
  // Serving is stopped first, or the join would wait for a loop that does not end; the join comes
  // before the members go, since the callbacks use them.
  ~StreamServer() {
    tolvik::stopServing(*listener_);
    thread_.join();
  }
  std::string head(std::size_t length) const {
    return "POST /s HTTP/1.1\r\nHost: " + address + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  }
  // Waits up to 5 s for `done` to hold over what was seen.
  template <class Test>
  bool waitFor(Test done) {
    // The lock is held only for the check and released before the sleep, so the streams can record
    // meanwhile. The test passed in runs under the lock and must not take it again.
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
      {
        std::lock_guard hold(seen.lock);
        if (done(seen)) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  Seen seen;
  std::string address;

 private:
  std::shared_ptr<tolvik::Listener> listener_;
  std::thread thread_;
};

// Every 997th byte is a letter by its position (0 gives 'a', 997 gives 'j', 1994 gives 's'), so
// pieces put together in the wrong order can show in a comparison.
std::string bodyOf(std::size_t bytes) {
  std::string body(bytes, 'x');
  for (std::size_t i = 0; i < bytes; i += 997) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

TEST(BodyStream, ABodyIsTakenOnThePoolWhileItArrivesAndWhollyBeforeTheRoute) {
  StreamServer server(64 * 1024);
  const std::string body = bodyOf(3 * 1024 * 1024);
  const std::size_t half = body.size() / 2;
  RawConnection connection(server.address);
  ASSERT_TRUE(connection.send(server.head(body.size()) + body.substr(0, half)));
  // The first half is taken while the second is still to come.
  EXPECT_TRUE(server.waitFor([&](Seen& seen) { return seen.taken.size() == half; }));
  ASSERT_TRUE(connection.send(body.substr(half)));
  EXPECT_EQ(connection.reply().substr(0, 12), "HTTP/1.1 204");
  std::lock_guard hold(server.seen.lock);
  EXPECT_EQ(server.seen.routes, 1);
  EXPECT_TRUE(server.seen.routeHadStream);
  EXPECT_TRUE(server.seen.routeSawAllTaken);
  EXPECT_EQ(server.seen.routeBody, body);
  // The first half was wholly taken before the second was sent, so one take cannot have covered
  // both.
  EXPECT_GE(server.seen.takes, 2);
  EXPECT_EQ(server.seen.takesOnIo, 0);
  EXPECT_EQ(server.seen.drops, 0);
}

TEST(BodyStream, AHandToThePoolThatFailsLosesNoByte) {
  StreamServer server(64 * 1024);
  const std::string body = bodyOf(512 * 1024);
  RawConnection connection(server.address);
  platform::failNext(platform::FailurePoint::threadStart);  // the stream's first hand to the pool
  ASSERT_TRUE(connection.send(server.head(body.size()) + body));
  EXPECT_EQ(connection.reply().substr(0, 12), "HTTP/1.1 204");
  std::lock_guard hold(server.seen.lock);
  EXPECT_TRUE(server.seen.routeSawAllTaken);
  EXPECT_EQ(server.seen.routeBody, body);
  EXPECT_EQ(server.seen.takesOnIo, 0);
}

TEST(BodyStream, ABodyLeftMidwayIsDroppedOnThePoolAndNoRouteRuns) {
  StreamServer server(64 * 1024);
  const std::string body = bodyOf(2 * 1024 * 1024);
  {
    RawConnection connection(server.address);
    ASSERT_TRUE(connection.send(server.head(body.size()) + body.substr(0, body.size() / 3)));
    // Going only after the third (699050 bytes) is taken makes sure that a stream exists to be
    // dropped.
    EXPECT_TRUE(server.waitFor([&](Seen& seen) { return seen.taken.size() == body.size() / 3; }));
  }  // the client goes
  EXPECT_TRUE(server.waitFor([](Seen& seen) { return seen.drops == 1; }));
  // Declared after the server, so the lock is released before the server's destructor joins its
  // thread.
  std::lock_guard hold(server.seen.lock);
  EXPECT_EQ(server.seen.dropsOnIo, 0);
  EXPECT_EQ(server.seen.routes, 0);
}

TEST(BodyStream, SmallOrUnmeasuredBodiesComeWhole) {
  StreamServer server(64 * 1024);
  // 65535 bytes is one below the streaming limit; the large body is over it but is sent chunked,
  // with no Content-Length.
  const std::string small = bodyOf(64 * 1024 - 1), large = bodyOf(200 * 1024);
  struct Case {
    std::string request;
    std::string body;
  };
  const Case cases[] = {
      {server.head(small.size()) + small, small},
      {"POST /s HTTP/1.1\r\nHost: " + server.address + "\r\nTransfer-Encoding: chunked\r\n\r\n" +
           [&] {
             // A chunk's size is written in hexadecimal: 204800 bytes becomes 32000.
             char size[16];
             std::snprintf(size, sizeof size, "%zx", large.size());
             return std::string(size);
           }() + "\r\n" + large + "\r\n0\r\n\r\n",
       large},
  };
  for (const Case& c : cases) {
    RawConnection connection(server.address);
    ASSERT_TRUE(connection.send(c.request));
    EXPECT_EQ(connection.reply().substr(0, 12), "HTTP/1.1 204");
    // Released at the end of each round, since the next request's route needs the same lock.
    std::lock_guard hold(server.seen.lock);
    EXPECT_FALSE(server.seen.routeHadStream) << c.body.size();
    EXPECT_EQ(server.seen.routeBody, c.body);
  }
  std::lock_guard hold(server.seen.lock);
  EXPECT_EQ(server.seen.takes, 0);
}

}  // namespace
