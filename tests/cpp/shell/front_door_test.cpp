#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/identity.h"
#include "shell/routes.h"
#include "support/raw_connection.h"
#include "support/test_server.h"

namespace {

using testing_support::HttpRequest;
using testing_support::RawConnection;
using testing_support::send;
using testing_support::TestServer;

TEST(FrontDoor, ApiEnvelopeGuards) {
  TestServer server;
  struct Case {
    std::string method, path;
    std::vector<std::string> headers;
    long status;
    std::string body;
  };
  const std::string tok = "X-Token: " + server.token();
  std::string upper = server.token();
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  const Case cases[] = {
      {"GET", "/api/ping", {tok}, 200, "{\"ok\":true}\n"},
      {"POST", "/api/ping", {tok}, 200, "{\"ok\":true}\n"},
      {"GET", "/api/ping", {}, 403, "forbidden\n"},
      {"GET", "/api/ping", {"X-Token: " + upper}, 403, "forbidden\n"},
      {"GET", "/api/ping", {"X-Token: " + server.token().substr(1)}, 403, "forbidden\n"},
      {"PUT", "/api/ping", {tok}, 405, "method\n"},
      {"DELETE", "/api/ping", {"X-Token: nope"}, 403, "forbidden\n"},  // token before method
      {"GET", "/alive", {}, 204, ""},
      {"GET", "/nothing.png", {}, 404, "404 page not found\n"},
      {"GET", "/api/unknown", {tok}, 404, "404 page not found\n"},
      {"GET", "/api/ping/", {tok}, 404, "404 page not found\n"},
  };
  for (const auto& c : cases) {
    HttpRequest r;
    r.method = c.method;
    r.url = server.url(c.path);
    r.headers = c.headers;
    auto reply = send(r);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(reply.body, c.body) << c.method << " " << c.path;
    if (c.status == 403 || c.status == 404 || c.status == 405) {
      EXPECT_EQ(reply.headers["content-type"], "text/plain; charset=utf-8");
      EXPECT_EQ(reply.headers["x-content-type-options"], "nosniff");
    }
    if (c.status == 200) {
      EXPECT_EQ(reply.headers["content-type"], "application/json; charset=utf-8");
      EXPECT_EQ(reply.headers["cache-control"], "no-store");
    }
  }
}

TEST(FrontDoor, HostMustBeOurAddressExactly) {
  TestServer server;
  const std::string port = server.address().substr(server.address().find(':') + 1);
  for (const std::string& host : std::vector<std::string>{"localhost:" + port, "127.0.0.1:1", "127.0.0.1", "127.0.0.1:" + port + "0"}) {
    HttpRequest r;
    r.url = server.url("/alive");
    r.headers = {"Host: " + host};
    const auto reply = send(r);
    EXPECT_EQ(reply.status, 403) << host;
    EXPECT_EQ(reply.body, "forbidden\n");
  }
}

TEST(FrontDoor, MainPageIsTheSameTextEveryTime) {
  TestServer server;
  HttpRequest r;
  r.url = server.url("/");
  auto a = send(r);
  const auto b = send(r);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_EQ(a.headers["x-frame-options"], "DENY");
  EXPECT_EQ(a.headers["cache-control"], "no-store");
  EXPECT_EQ(a.body, b.body);
  EXPECT_NE(a.body.find("var TOKEN = \"" + server.token() + "\""), std::string::npos);
  // The parts sent as one gather are the whole filled page, and its length is announced.
  const auto texts = tolvik::builtInTexts();
  EXPECT_TRUE(a.body == tolvik::fillPage(texts, server.token(), texts.mainPage, std::nullopt, std::nullopt));
  EXPECT_EQ(a.headers["content-length"], std::to_string(a.body.size()));
  r.url = server.url("/?x=1");
  EXPECT_EQ(send(r).body, a.body);
  r.method = "HEAD";
  const auto head = send(r);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.headers.at("content-length"), std::to_string(a.body.size()));
}

TEST(FrontDoor, QuitRepliesFirstThenActs) {
  TestServer server;
  const auto reply = server.api("/api/quit", "{}");
  EXPECT_EQ(reply.body, "{\"ok\":true}\n");
  EXPECT_EQ(server.quitCalls(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(server.quitCalls(), 1);
}

TEST(Envelope, FailureMessagesAreEscapedJson) {
  tolvik::ServerContext context;
  context.runToken = "tok";
  tolvik::Request request;
  request.method = "POST";
  request.headers["x-token"] = "tok";
  const auto reply = tolvik::apiHandler(context, [](const tolvik::Request&) { return tolvik::Outcome::failed("א<ב&ג"); }, request);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, "{\"error\":\"א\\u003cב\\u0026ג\"}\n");
  const auto value = tolvik::apiHandler(context, [](const tolvik::Request&) { return tolvik::Outcome::value("[1]"); }, request);
  EXPECT_EQ(value.status, 200);
  EXPECT_EQ(value.body, "[1]\n");
}

struct Echo {
  std::string name;
};
json::Fields describe(Echo& e) { return {{"name", e.name}}; }

TEST(Envelope, DecodeBodyFailsWithTheBadInputMessage) {
  tolvik::Request request;
  request.body = "{\"name\":\"x\"}";
  Echo e;
  EXPECT_FALSE(tolvik::decodeBody(request, e));
  EXPECT_EQ(e.name, "x");
  request.bodyTooLarge = true;
  const auto failed = tolvik::decodeBody(request, e);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "המידע שנשלח לא תקין");
  for (const char* bad : {"", "{", "[]", "\"x\"", "{\"name\":1}"}) {
    request.bodyTooLarge = false;
    request.body = bad;
    EXPECT_TRUE(tolvik::decodeBody(request, e)) << bad;
  }
}

TEST(Request, QueryValues) {
  struct Case {
    std::string query, key, value;
  };
  const Case cases[] = {
      {"auto=1&job=ab12", "job", "ab12"},
      {"job=ab12&job=other", "job", "ab12"},  // the first counts
      {"a=x%20y+z&job=%61b", "job", "ab"},
      {"a=x%20y+z", "a", "x y z"},
      {"job", "job", ""},
      {"", "job", ""},
      {"jobs=1", "job", ""},
  };
  for (const auto& c : cases) {
    tolvik::Request r;
    r.query = c.query;
    EXPECT_EQ(r.queryValue(c.key), c.value) << c.query;
  }
}

TEST(Server, SlowHeadersAreCutOffButIdleKeepAliveIsNot) {
  tolvik::ServerLimits limits;
  limits.headerTime = std::chrono::milliseconds(600);
  TestServer server(tolvik::builtInTexts(), limits);
  const std::string request = "GET /alive HTTP/1.1\r\nHost: " + server.address() + "\r\n\r\n";

  // One header byte at a time, slower than the limit allows in all.
  RawConnection slow(server.address());
  ASSERT_TRUE(slow.connected());
  const auto start = std::chrono::steady_clock::now();
  bool cut = false;
  for (char c : request) {
    if (!slow.send(std::string(1, c))) {
      cut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (slow.closedWithin(std::chrono::milliseconds(1))) {
      cut = true;
      break;
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(cut);
  EXPECT_LT(elapsed, std::chrono::milliseconds(1500));

  // Keep-alive: a second request after a pause longer than the header limit is still served.
  RawConnection kept(server.address());
  ASSERT_TRUE(kept.connected());
  ASSERT_TRUE(kept.send(request));
  ASSERT_FALSE(kept.reply().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_TRUE(kept.send(request));
  EXPECT_EQ(kept.reply().substr(0, 12), "HTTP/1.1 204");
}

TEST(Server, OversizedBodyGetsTheBadInputMessageNotADroppedConnection) {
  TestServer server;
  HttpRequest r;
  r.method = "POST";
  r.url = server.url("/api/csv");
  r.headers = {"X-Token: " + server.token()};
  // A valid object whose closing brace is the one byte past the limit.
  r.body = "{\"name\":\"x\",\"text\":\"" + std::string(41943041 - 22, 'a') + "\"}";
  ASSERT_EQ(r.body.size(), 41943041u);
  r.timeoutMs = 30000;
  auto reply = send(r);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, "{\"error\":\"המידע שנשלח לא תקין\"}\n");
  // The connection stays usable for the next request.
  r.url = server.url("/alive");
  r.method = "GET";
  r.body.clear();
  EXPECT_EQ(send(r).status, 204);
}

}  // namespace
