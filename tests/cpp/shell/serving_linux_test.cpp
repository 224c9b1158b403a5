// The server under the front door: lanes and their threads, guards before bodies, deadlines,
// idle keep-alive connections, the connection cap, and requests made by other sites' pages.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <system_error>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/processes.h"
#include "shell/lifetime.h"
#include "shell/http_message.h"
#include "shell/routes.h"
#include "shell/server.h"
#include "storage/storage_fixture.h"
#include "support/raw_connection.h"
#include "support/test_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::HttpRequest;
using testing_support::RawConnection;
using testing_support::TestServer;

// A bodiless GET as raw bytes. `extra` holds whole header lines, each with its own \r\n, because
// the blank line that ends the head follows directly. Host is the server's own address, as the
// front door refuses other hosts with 403.
std::string get(const TestServer& server, const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + server.address() + "\r\n" + extra + "\r\n";
}

// Twelve characters cover "HTTP/1.1 204", the version and the code without the reason phrase. An
// empty reply gives an empty string, so a comparison fails instead of throwing.
std::string statusOf(const std::string& reply) { return reply.substr(0, std::min<std::size_t>(12, reply.size())); }

// A server over a front door of the test's own, on a system-chosen port.
struct OwnDoorServer {
  // The listener exists before the thread starts, so the system-chosen port can be read here and
  // the address is complete once the constructor returns.
  explicit OwnDoorServer(tolvik::FrontDoor door, tolvik::ServerLimits limits = {})
      : listener(tolvik::listenLoopback(0)) {
    address = "127.0.0.1:" + std::to_string(tolvik::listenerPort(*listener));
    // The door and limits are copied into the thread, but what the door's lambdas capture by
    // reference is not. Tests therefore have to keep those locals alive until this object has been
    // destroyed.
    thread = std::thread([this, door, limits] { tolvik::serve(listener, door, limits); });
  }
  ~OwnDoorServer() {
    // Stopping comes first because the join waits for serve() to return. Without the join,
    // destroying a running std::thread would terminate the test program.
    tolvik::stopServing(*listener);
    thread.join();
  }
  std::shared_ptr<tolvik::Listener> listener;
  std::string address;
  std::thread thread;
};

// Each path is tied to one lane, and the responder notes whether it ran on an I/O thread. The /io
// path must note true all eight times, the other two false all eight times.
TEST(Serving, RoutesThatMayWaitNeverRunOnAnIoThread) {
  const std::map<std::string, tolvik::Lane> lanes{
      {"/io", tolvik::Lane::Io}, {"/workers", tolvik::Lane::Workers}, {"/exports", tolvik::Lane::Exports}};
  // The responder needs the server's listener, yet the server is built from the door. The door
  // captures this empty pointer by reference, and it is filled in before the first request is
  // sent.
  std::shared_ptr<OwnDoorServer> server;
  std::mutex ranLock;
  std::map<std::string, std::vector<bool>> ranOnIo;
  tolvik::FrontDoor door;
  door.admit = [&](const tolvik::Request& head) { return tolvik::Admission{std::nullopt, lanes.at(head.path), true}; };
  door.respond = [&](const tolvik::Admission&, const tolvik::Request& request) {
    const bool io = tolvik::onIoThread(*server->listener);
    // Responders on different lanes run at the same time and share the map, so each addition needs
    // the lock.
    std::lock_guard<std::mutex> hold(ranLock);
    ranOnIo[request.path].push_back(io);
    return tolvik::emptyReply(204);
  };
  server = std::make_shared<OwnDoorServer>(door);
  // Several at once, so that every lane is asked while the others are busy.
  std::vector<std::future<long>> replies;
  // Eight rounds over three paths make 24 posts, each on a thread of its own. The path is copied
  // into the task because the loop's variable may be gone when the task runs.
  for (int round = 0; round < 8; ++round)
    for (const auto& [path, lane] : lanes)
      replies.push_back(std::async(std::launch::async, [&, p = path] {
        HttpRequest r;
        r.method = "POST";
        r.url = "http://" + server->address + p;
        r.body = "{}";
        return testing_support::send(r).status;
      }));
  for (auto& reply : replies) EXPECT_EQ(reply.get(), 204);
  // Joins the serving thread before the map is read below without its lock.
  server.reset();
  EXPECT_EQ(ranOnIo["/io"], std::vector<bool>(8, true));
  EXPECT_EQ(ranOnIo["/workers"], std::vector<bool>(8, false));
  EXPECT_EQ(ranOnIo["/exports"], std::vector<bool>(8, false));
}

// The address and path are copied into the task, so callers may pass temporaries. The future has
// to be kept by the caller: dropping one made by std::async waits for the task, which would make
// the posts sequential.
std::future<testing_support::HttpReply> postLater(const std::string& address, const std::string& path) {
  return std::async(std::launch::async, [address, path] {
    HttpRequest r;
    r.method = "POST";
    r.url = "http://" + address + path;
    r.body = "{}";
    return testing_support::send(r);
  });
}

// If finished replies were held until the queue ran empty, the first reply would wait for the
// second run, which itself waits up to 5 s for that reply. The 4 s bound on the first reply tells
// the two behaviours apart.
TEST(Serving, EachQueuedExportsReplyGoesOutAsItsOwnRunEnds) {
  // The first export runs until the other two have queued behind it; the second runs until the
  // first one's reply has come (or 5 s have passed).
  std::mutex replyLock;
  std::condition_variable replied;
  bool firstReplied = false;
  std::atomic<int> runs{0}, admitted{0};
  tolvik::FrontDoor door;
  door.admit = [&](const tolvik::Request&) {
    ++admitted;
    return tolvik::Admission{std::nullopt, tolvik::Lane::Exports, true};
  };
  door.respond = [&](const tolvik::Admission&, const tolvik::Request&) {
    // Waiting for three admissions keeps this run going until both later requests are known to the
    // server. The count goes up at admission, before their bodies are read, hence the further
    // pause.
    if (++runs == 1) {
      while (admitted < 3) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(200ms);  // their bodies (two bytes) are in and they are queued
    } else if (runs == 2) {
      std::unique_lock<std::mutex> hold(replyLock);
      // The predicate covers a notification sent before this wait begins. The time limit lets a
      // failing server finish the test instead of blocking it for good.
      replied.wait_for(hold, 5s, [&] { return firstReplied; });
    }
    return tolvik::emptyReply(204);
  };
  OwnDoorServer server(door);
  auto first = postLater(server.address, "/1");
  while (runs == 0) std::this_thread::sleep_for(1ms);
  // The first export is already running here, so it is surely run number 1. Which of the next two
  // becomes run 2 makes no difference.
  auto second = postLater(server.address, "/2");
  auto third = postLater(server.address, "/3");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(first.get().status, 204);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);  // not held behind the second run
  {
    std::lock_guard<std::mutex> hold(replyLock);
    // Set under the lock so that the second run can't check the flag, miss the change and then
    // sleep through the notification.
    firstReplied = true;
  }
  replied.notify_all();
  EXPECT_EQ(second.get().status, 204);
  EXPECT_EQ(third.get().status, 204);
}

TEST(Serving, ARouteThatThrowsIsAnsweredWithTheFailureEnvelopeOnEveryLane) {
  const std::map<std::string, tolvik::Lane> lanes{
      {"/io", tolvik::Lane::Io}, {"/workers", tolvik::Lane::Workers}, {"/exports", tolvik::Lane::Exports}};
  tolvik::FrontDoor door;
  door.admit = [&](const tolvik::Request& head) {
    // The lane is the path's first segment: in "/io/system" the search from position 1 finds the
    // slash at 3, which leaves "/io". An unknown segment would make at() throw.
    return tolvik::Admission{std::nullopt, lanes.at(head.path.substr(0, head.path.find('/', 1))), true};
  };
  door.respond = [](const tolvik::Admission&, const tolvik::Request& request) -> tolvik::Reply {
    if (request.path.ends_with("/ok")) return tolvik::emptyReply(204);
    if (request.path.ends_with("/system")) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // An int does not derive from std::exception, unlike the system_error above, so a handler for
    // standard exceptions alone would not catch it. Both must give the same 500 and the same body.
    throw 7;  // not even an exception
  };
  OwnDoorServer server(door);
  for (const auto& [lane, ignored] : lanes) {
    for (const std::string kind : {"/system", "/other"}) {
      const testing_support::HttpReply reply = postLater(server.address, lane + kind).get();
      EXPECT_EQ(reply.status, 500) << lane << kind;
      EXPECT_EQ(reply.body, "{\"error\":\"" + std::string(tolvik::unforeseenFailureMessage) + "\"}\n");
    }
    // A good request after the two throws shows that the lane still has a working thread.
    EXPECT_EQ(postLater(server.address, lane + "/ok").get().status, 204) << lane;
  }
}

TEST(Serving, AReplyNobodyReadsIsGivenUpAfterItsProgressDeadline) {
  // 48 MiB is meant to be far more than the socket buffers hold, so sending stalls while the
  // client reads nothing. The responder refers to this string, which is declared before the server
  // and so outlives it.
  const std::string big(48 * 1024 * 1024, 'x');
  tolvik::FrontDoor door;
  door.admit = [](const tolvik::Request& head) {
    return tolvik::Admission{std::nullopt, head.path == "/alive" ? tolvik::Lane::Io : tolvik::Lane::Workers, false};
  };
  door.respond = [&](const tolvik::Admission&, const tolvik::Request& request) {
    return request.path == "/alive" ? tolvik::emptyReply(204) : tolvik::Reply{200, {}, big};
  };
  tolvik::ServerLimits limits;
  limits.sendProgressTime = 200ms;
  OwnDoorServer server(door, limits);
  RawConnection reader(server.address);
  ASSERT_TRUE(reader.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
  // the others are served meanwhile
  HttpRequest alive;
  alive.url = "http://" + server.address + "/alive";
  // The large reply is on the Workers lane and this one on Io, so a stalled send must not hold up
  // the I/O thread.
  EXPECT_EQ(testing_support::send(alive).status, 204);
  std::this_thread::sleep_for(1500ms);  // well past the deadline, taking nothing
  // Only now does the client read. It gets what was already buffered, which includes the status
  // line, and then the end of the connection.
  const std::string got = reader.reply(5s);
  EXPECT_EQ(statusOf(got), "HTTP/1.1 200");
  EXPECT_LT(got.size(), big.size());  // closed before the whole reply went out
}

// True when the activity watch would end the process now, as far as the last request goes.
bool idleLongEnough() {
  bool ended = false;
  int sleeps = 0;
  try {
    tolvik::watchWindows(tolvik::productionIdleLimits, [] { return tolvik::LifetimeClock::now(); },
                         [&](tolvik::LifetimeClock::duration) {
                           // Replaces the real sleep. The first call returns at once, so the watch
                           // can look at the time of the last request; a second call means it
                           // chose to go on, and the exception is the way out of its loop.
                           if (sleeps++ > 0) throw std::runtime_error("still running");
                         },
                         [&] { ended = true; });
  } catch (const std::runtime_error&) {
  }
  return ended;
}

TEST(Serving, TheFrontDoorAdmitsByHeadersAloneOntoTheRightLane) {
  tolvik::ServerContext context;
  context.serverAddr = "127.0.0.1:5";
  context.runToken = "tok";
  context.texts = tolvik::builtInTexts();
  const tolvik::FrontDoor door = tolvik::handler(context, [] {});
  // For refused cases the lane is left as {} and is not compared. `counts` is independent of the
  // refusal: some refused requests still mark activity.
  struct Case {
    std::string method, path;
    std::map<std::string, std::string> headers;
    int refusal;  // 0: admitted
    tolvik::Lane lane;
    bool counts;  // marks activity
  };
  const std::map<std::string, std::string> ours{{"host", "127.0.0.1:5"}, {"x-token", "tok"}};
  // Adds the valid host and token to a case's own headers. Since insert() keeps a key that is
  // already there, a case's own value would win.
  auto with = [&](std::map<std::string, std::string> more) {
    for (const auto& h : ours) more.insert(h);
    return more;
  };
  // A wrong Host or a refused Sec-Fetch-Site gives 403 without marking activity, while a missing
  // or wrong token, or a wrong method, is refused but does mark it. A missing Sec-Fetch-Site is
  // admitted, an empty one is not, and the token comparison minds letter case.
  const Case cases[] = {
      {"GET", "/alive", ours, 0, tolvik::Lane::Io, true},
      {"GET", "/", ours, 0, tolvik::Lane::Io, true},
      {"GET", "/kit", ours, 0, tolvik::Lane::Workers, true},
      {"GET", "/gosite", ours, 0, tolvik::Lane::Workers, true},
      {"POST", "/api/data", ours, 0, tolvik::Lane::Workers, true},
      {"POST", "/api/pdf", ours, 0, tolvik::Lane::Exports, true},
      {"GET", "/api/ping", with({{"sec-fetch-site", "same-origin"}}), 0, tolvik::Lane::Io, true},
      {"GET", "/alive", with({{"sec-fetch-site", "none"}}), 0, tolvik::Lane::Io, true},
      {"GET", "/alive", with({{"sec-fetch-site", "cross-site"}}), 403, {}, false},
      {"GET", "/gosite", with({{"sec-fetch-site", "same-site"}}), 403, {}, false},
      {"POST", "/api/data", with({{"sec-fetch-site", "cross-site"}}), 403, {}, false},
      {"GET", "/alive", with({{"sec-fetch-site", ""}}), 403, {}, false},
      {"GET", "/alive", {{"host", "localhost:5"}}, 403, {}, false},
      {"POST", "/api/data", {{"host", "127.0.0.1:5"}}, 403, {}, true},
      {"POST", "/api/pdf", {{"host", "127.0.0.1:5"}, {"x-token", "TOK"}}, 403, {}, true},
      {"PUT", "/api/data", ours, 405, {}, true},
  };
  for (const auto& c : cases) {
    tolvik::Request head;
    head.method = c.method;
    head.path = c.path;
    head.headers = c.headers;
    // The time of the last request is shared by the whole process. Putting it an hour back before
    // each case means that only this case's admit() can make the watch see recent activity.
    tolvik::seenAt(tolvik::LifetimeClock::now() - 1h);
    const tolvik::Admission admission = door.admit(head);
    const std::string name = c.method + " " + c.path + " " + head.header("sec-fetch-site");
    EXPECT_EQ(idleLongEnough(), !c.counts) << name;
    if (c.refusal) {
      // Has to be an ASSERT, as the next lines dereference the refusal.
      ASSERT_TRUE(admission.refusal) << name;
      EXPECT_EQ(admission.refusal->status, c.refusal) << name;
      EXPECT_EQ(admission.refusal->body, c.refusal == 403 ? "forbidden\n" : "method\n") << name;
    } else {
      EXPECT_FALSE(admission.refusal) << name;
      EXPECT_EQ(admission.lane, c.lane) << name;
      // Only the /api/ paths keep their bodies; for the pages and /alive the flag must be false.
      EXPECT_EQ(admission.keepsBody, c.path.rfind("/api/", 0) == 0) << name;
    }
  }
  // Leaves the shared time at now instead of an hour back for the tests that follow in this
  // process.
  tolvik::seen();
}

// Here answerBytes takes the request bytes and gives back the reply bytes, so no socket or timing
// is involved. Its last argument is the body limit.
TEST(Serving, RawBytesGoThroughTheFrontDoorAsTheServerTakesThem) {
  tolvik::ServerContext context;
  context.serverAddr = "127.0.0.1:5";
  context.runToken = "tok";
  context.texts = tolvik::builtInTexts();
  const tolvik::FrontDoor door = tolvik::handler(context, [] {});
  const std::string ping = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:5\r\nX-Token: tok\r\n\r\n";
  const std::string foreign = "GET /alive HTTP/1.1\r\nHost: evil:5\r\n\r\n";
  auto count = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  // Pipelined requests are answered in turn.
  std::string replies = tolvik::answerBytes(door, ping + ping, 1024);
  EXPECT_EQ(count(replies, "HTTP/1.1 200 OK"), 2u) << replies;
  EXPECT_EQ(count(replies, "{\"ok\":true}\n"), 2u);
  // A refusal ends the exchange: what follows is not read.
  replies = tolvik::answerBytes(door, foreign + ping, 1024);
  EXPECT_EQ(count(replies, "HTTP/1.1 403 Forbidden"), 1u) << replies;
  EXPECT_EQ(count(replies, "HTTP/1.1 200"), 0u);
  EXPECT_NE(replies.find("Connection: close"), std::string::npos);
  // A body that has not all come is not answered; one past the limit is the bad-input failure.
  const std::string post = "POST /api/csv HTTP/1.1\r\nHost: 127.0.0.1:5\r\nX-Token: tok\r\nContent-Length: 40\r\n\r\n";
  // Two of the 40 announced bytes have come, so the request is incomplete and nothing at all is
  // written.
  EXPECT_EQ(tolvik::answerBytes(door, post + "{}", 1024), "");
  // This body is 47 bytes long, so the 40 announced ones are all there. The failure comes from the
  // limit of 16.
  replies = tolvik::answerBytes(door, post + "{\"name\":\"x\",\"text\":\"" + std::string(25, 'a') + "\"}", 16);
  EXPECT_NE(replies.find("HTTP/1.1 400"), std::string::npos) << replies;
  EXPECT_NE(replies.find(std::string(tolvik::badInputMessage)), std::string::npos) << replies;
}

// Each request announces 40 MiB and sends none of it. A reply within 3 s therefore shows that the
// decision was made on the headers and did not wait for the body.
TEST(Serving, RefusedRequestsAreAnsweredWithoutTheirBodyAndClosed) {
  TestServer server;
  const std::string announced = "Content-Length: 41943040\r\n";
  const std::string requests[] = {
      "POST /api/data HTTP/1.1\r\nHost: " + server.address() + "\r\n" + announced + "\r\n",
      "POST /api/data HTTP/1.1\r\nHost: " + server.address() + "\r\nX-Token: " + server.token() + "x\r\n" + announced + "\r\n",
      "POST /alive HTTP/1.1\r\nHost: localhost\r\n" + announced + "\r\n",
      "PUT /api/data HTTP/1.1\r\nHost: " + server.address() + "\r\nX-Token: " + server.token() + "\r\n" + announced + "\r\n",
      "POST /api/data HTTP/1.1\r\nHost: " + server.address() + "\r\nX-Token: " + server.token() +
          "\r\nSec-Fetch-Site: cross-site\r\n" + announced + "\r\n",
      "POST /api/data HTTP/1.1\r\nHost: " + server.address() + "\r\nExpect: 100-continue\r\n" + announced + "\r\n",
  };
  for (const std::string& request : requests) {
    RawConnection connection(server.address());
    ASSERT_TRUE(connection.send(request));
    const std::string reply = connection.reply(3s);
    // The check looks at the first status line, so the request with Expect: 100-continue must get
    // its refusal straight away and no 100 before it.
    EXPECT_TRUE(statusOf(reply) == "HTTP/1.1 403" || statusOf(reply) == "HTTP/1.1 405") << request << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
    EXPECT_TRUE(connection.closedWithin(2s)) << request;
  }
  // An admitted request with the same announcement is read, not refused.
  RawConnection admitted(server.address());
  ASSERT_TRUE(admitted.send("POST /api/data HTTP/1.1\r\nHost: " + server.address() + "\r\nX-Token: " + server.token() +
                            "\r\nContent-Length: 2\r\n\r\n"));
  // An empty reply after half a second is the expected result: the token is right and the two body
  // bytes never come.
  EXPECT_EQ(admitted.reply(500ms), "");  // waits for its body
}

TEST(Serving, ABodyHasADeadlineThatGrowsWithItsSize) {
  tolvik::ServerLimits limits;
  limits.bodyTime = 300ms;
  limits.bodyTimePerMiB = 200ms;
  TestServer server(tolvik::builtInTexts(), limits);
  auto announce = [&](std::size_t bytes) {
    // The single brace begins the body and nothing follows, so only the body's deadline can end
    // the connection.
    return "POST /api/data HTTP/1.1\r\nHost: " + server.address() + "\r\nX-Token: " + server.token() +
           "\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n{";
  };
  struct Case {
    std::size_t bytes;
    std::chrono::milliseconds open, closed;  // still open after, closed by
  };
  // Ten bytes get roughly the base 300 ms, between the 200 ms and 1500 ms checks. Five MiB get 300
  // + 5 × 200 = 1300 ms, so the connection is open at 1100 ms and closed by 2500 ms.
  const Case cases[] = {{10, 200ms, 1500ms}, {5 * 1024 * 1024, 1100ms, 2500ms}};
  for (const auto& c : cases) {
    RawConnection connection(server.address());
    ASSERT_TRUE(connection.send(announce(c.bytes)));
    EXPECT_FALSE(connection.closedWithin(c.open)) << c.bytes;
    // The first wait has already used up c.open, so only the rest of the time remains.
    EXPECT_TRUE(connection.closedWithin(c.closed - c.open)) << c.bytes;
  }
}

TEST(Serving, IdleKeepAliveConnectionsCloseAfterTheIdleLimit) {
  tolvik::ServerLimits limits;
  limits.headerTime = 200ms;
  limits.idleTime = 1s;
  TestServer server(tolvik::builtInTexts(), limits);
  RawConnection connection(server.address());
  ASSERT_TRUE(connection.send(get(server, "/alive")));
  EXPECT_EQ(statusOf(connection.reply()), "HTTP/1.1 204");
  // Longer than the header limit, shorter than the idle one: still open and served.
  EXPECT_FALSE(connection.closedWithin(500ms));
  ASSERT_TRUE(connection.send(get(server, "/alive")));
  EXPECT_EQ(statusOf(connection.reply()), "HTTP/1.1 204");
  // The idle time starts again with each request. Counted from the first reply, 500 + 700 = 1200
  // ms would already be past the 1 s limit and the connection would be closed here.
  EXPECT_FALSE(connection.closedWithin(700ms));
  EXPECT_TRUE(connection.closedWithin(1s));
}

// Many keep-alive connections answered at once, then idle past the header limit: the wait for
// each one's next request must not wake into the header deadline.
TEST(Serving, ABurstOfKeepAliveConnectionsStaysOpenPastTheHeaderLimit) {
  tolvik::ServerLimits limits;
  limits.headerTime = 300ms;
  TestServer server(tolvik::builtInTexts(), limits);
  // Both ends of each connection are in this process; a few in a thousand were lost.
  const std::size_t files = platform::raiseOpenFileLimit();
  // Each connection takes two descriptors, and 200 are left for everything else. A limit of 1024
  // gives (1024 - 200) / 2 = 412 connections, and 20000 gives the full 1000. Zero is taken as no
  // limit to respect.
  const int count = files == 0 ? 1000 : static_cast<int>(std::min<std::size_t>(1000, (files - 200) / 2));
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < count; ++i) {
    connections.push_back(std::make_unique<RawConnection>(server.address()));
    ASSERT_TRUE(connections.back()->send(get(server, "/alive")));
  }
  // Replies are read only after all the requests have been sent, so the server answers them in one
  // burst.
  for (auto& connection : connections) ASSERT_EQ(statusOf(connection->reply()), "HTTP/1.1 204");
  std::this_thread::sleep_for(800ms);
  int answered = 0;
  for (auto& connection : connections) answered += connection->send(get(server, "/alive"));
  // Each successful send added one, and each missing 204 takes one away. The sum equals `count`
  // only if no connection failed at either step; three lost replies out of 1000 would give 997.
  for (auto& connection : connections) answered -= statusOf(connection->reply()) != "HTTP/1.1 204";
  EXPECT_EQ(answered, count);
}

TEST(Serving, AtTheCapTheLongestIdleConnectionMakesRoomForANewOne) {
  tolvik::ServerLimits limits;
  limits.connections = 4;
  TestServer server(tolvik::builtInTexts(), limits);
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server.address()));
    ASSERT_TRUE(idle.back()->send(get(server, "/alive")));
    ASSERT_EQ(statusOf(idle.back()->reply()), "HTTP/1.1 204");
    // Spaces the replies out so that the connections differ clearly in idle time and idle[0] is
    // the longest idle.
    std::this_thread::sleep_for(20ms);
  }
  // The heartbeat's new connection is served; the oldest idle one is the one closed.
  RawConnection heartbeat(server.address());
  ASSERT_TRUE(heartbeat.send(get(server, "/alive")));
  EXPECT_EQ(statusOf(heartbeat.reply()), "HTTP/1.1 204");
  EXPECT_TRUE(idle[0]->closedWithin(1s));
  for (int i = 1; i < 4; ++i) {
    // The other three must still be usable, which shows that only one connection was given up for
    // the new one.
    ASSERT_TRUE(idle[i]->send(get(server, "/alive")));
    EXPECT_EQ(statusOf(idle[i]->reply()), "HTTP/1.1 204") << i;
  }
}

TEST(Serving, TheConnectionCapLeavesRoomForTheRoutesFiles) {
  // The first two results leave 128 files free: 1024 - 128 = 896 and 20000 - 128 = 19872. With a
  // limit of 100 that subtraction would go below zero, and the result is half. Zero must not be
  // read as room for no connections.
  EXPECT_EQ(tolvik::connectionCap(1024), 896u);
  EXPECT_EQ(tolvik::connectionCap(20000), 19872u);
  EXPECT_EQ(tolvik::connectionCap(100), 50u);
  EXPECT_GT(tolvik::connectionCap(0), 1000u);
}

class SiteLaunch : public storage_test::StorageTest {};

TEST_F(SiteLaunch, GositeOpensTheSiteAtMostOnceASecond) {
  TestServer server;
  auto gosite = [&] {
    HttpRequest r;
    r.url = server.url("/gosite");
    return testing_support::send(r).status;
  };
  // Every request is answered 204 whether or not it launches anything, so the launches have to be
  // counted through the recorded xdg-open calls.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(gosite(), 204);
  EXPECT_EQ(callsAfterAPause("xdg-open").size(), 1u);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(gosite(), 204);
  EXPECT_EQ(awaitCalls("xdg-open", 2).size(), 2u);
  // A page of another site gets nothing launched at all.
  std::this_thread::sleep_for(1100ms);
  // The pause before this request outlasts the once-a-second limit. Otherwise that limit could be
  // what stopped a launch, and the unchanged count of two would prove nothing about the refusal.
  HttpRequest r;
  r.url = server.url("/gosite");
  r.headers = {"Sec-Fetch-Site: cross-site"};
  EXPECT_EQ(testing_support::send(r).status, 403);
  EXPECT_EQ(callsAfterAPause("xdg-open").size(), 2u);
}

}  // namespace
