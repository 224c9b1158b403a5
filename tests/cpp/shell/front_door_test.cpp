/*
 * Checks what the server lets in and how it answers, at two levels. Some tests start a TestServer
 * and send it real HTTP requests, or raw bytes where timing matters, and compare status, headers
 * and body. Others call the route table, the reply envelope, the body decoder and the query parser
 * directly, with hand-built requests and no connection. The guards come in a fixed order that the
 * expected replies depend on: the Host header, then the token, then the method.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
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

// Each row differs from an accepted request in one respect, except the DELETE row, which has both
// a bad token and a bad method to show which is judged first. The token must match in full and in
// case: missing, upper-cased and one character short all give 403. Paths match exactly too, so
// /api/ping/ with its trailing slash is not /api/ping and gets 404 even with the right token.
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
      // Indexing gives an empty string for a header that was not sent, so a missing header fails
      // the comparison instead of throwing, as at() would.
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
    // The connection still goes to the real address from the URL; only the header claims another
    // host, so the refusal can come from nothing but the header.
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
  // Compared inside EXPECT_TRUE so that a failure does not print two whole pages.
  EXPECT_TRUE(a.body == tolvik::fillPage(texts, server.token(), texts.mainPage, std::nullopt, std::nullopt));
  EXPECT_EQ(a.headers["content-length"], std::to_string(a.body.size()));
  // A query string must neither change the page nor turn it into an unknown path.
  r.url = server.url("/?x=1");
  EXPECT_EQ(send(r).body, a.body);
  // HEAD announces the length GET would send, but carries no body.
  r.method = "HEAD";
  const auto head = send(r);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.headers.at("content-length"), std::to_string(a.body.size()));
}

// The pages name large icons for the application window (its icon in the dock), served as PNG.
TEST(FrontDoor, TheWindowsLargeIconsAreNamedAndServed) {
  TestServer server;
  HttpRequest page;
  page.url = server.url("/");
  const std::string main = send(page).body;
  for (const char* size : {"192", "512"}) {
    const std::string link = std::string("<link rel=\"icon\" sizes=\"") + size + "x" + size +
                             "\" type=\"image/png\" href=\"/icon-" + size + ".png\">";
    EXPECT_NE(main.find(link), std::string::npos) << link;
    HttpRequest r;
    r.url = server.url(std::string("/icon-") + size + ".png");
    auto reply = send(r);
    ASSERT_EQ(reply.status, 200) << size;
    EXPECT_EQ(reply.headers["content-type"], "image/png");
    // The reads below reach byte 23, the last of the height, so a shorter body must end the test
    // here.
    ASSERT_GT(reply.body.size(), 24u);
    EXPECT_EQ(reply.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: width and height, big-endian, at bytes 16 and 20.
    auto at = [&](std::size_t i) {
      // The casts keep bytes of 128 and more from being sign-extended where char is signed. A
      // width of 192 is stored as 00 00 00 C0, and C0 would otherwise count as -64; 512 is 00 00
      // 02 00, and 2 << 8 gives 512.
      return (static_cast<unsigned char>(reply.body[i]) << 24) | (static_cast<unsigned char>(reply.body[i + 1]) << 16) |
             (static_cast<unsigned char>(reply.body[i + 2]) << 8) | static_cast<unsigned char>(reply.body[i + 3]);
    };
    EXPECT_EQ(at(16), std::stoi(size));
    EXPECT_EQ(at(20), std::stoi(size));
  }
}

// The main page's script and images are served at the addresses it names; the browser may keep
// them (the script for good: its address changes with its content), and never sniffs their type.
TEST(FrontDoor, TheMainPagesScriptAndImagesAreServed) {
  TestServer server;
  const auto texts = tolvik::builtInTexts();
  HttpRequest page;
  page.url = server.url("/");
  const std::string main = send(page).body;
  struct Case {
    std::string path;
    std::string_view body;
    std::string type, cache;
  };
  const Case cases[] = {
      {std::string(texts.mainScriptPath), texts.mainScript, "text/javascript; charset=utf-8", "max-age=31536000, immutable"},
      {"/logo.png", texts.logoPNG, "image/png", "max-age=86400"},
      {"/emblem.png", texts.emblemPNG, "image/png", "max-age=86400"},
  };
  for (const auto& c : cases) {
    // Looks for the path as a whole quoted attribute value, so the page and the server must agree
    // on the exact address.
    EXPECT_NE(main.find("=\"" + c.path + "\""), std::string::npos) << c.path;
    HttpRequest r;
    r.url = server.url(c.path);
    const auto reply = send(r);
    ASSERT_EQ(reply.status, 200) << c.path;
    EXPECT_TRUE(reply.body == c.body) << c.path;
    EXPECT_EQ(reply.headers.at("content-type"), c.type);
    EXPECT_EQ(reply.headers.at("cache-control"), c.cache);
    EXPECT_EQ(reply.headers.at("x-content-type-options"), "nosniff");
    EXPECT_EQ(reply.headers.at("content-length"), std::to_string(c.body.size()));
  }
  // The script holds nothing of the run.
  EXPECT_EQ(std::string(texts.mainScript).find(server.token()), std::string::npos);
}

// The quit action follows its reply after the delay, on a timer of the server's I/O threads: no
// thread is started for it and no worker waits for it.
TEST(FrontDoor, QuitRepliesFirstThenActsOnTheIoThreads) {
  using namespace std::chrono_literals;
  // The delay must be long enough for the count to be read as 0 after the reply arrives, yet far
  // below the 5 s allowed for the action to follow.
  TestServer server(tolvik::builtInTexts(), {}, 150ms);
  // Like every /api/ path it asks for the token, then the method.
  EXPECT_EQ(server.api("/api/quit", "{}", "PUT").body, "method\n");
  testing_support::HttpRequest wrongToken;
  wrongToken.method = "POST";
  wrongToken.url = server.url("/api/quit");
  wrongToken.headers = {"X-Token: nope"};
  EXPECT_EQ(send(wrongToken).body, "forbidden\n");
  for (const std::string method : {"GET", "POST"}) {
    const auto reply = server.api("/api/quit", method == "POST" ? "{}" : "", method);
    EXPECT_EQ(reply.status, 200) << method;
    EXPECT_EQ(reply.body, "{\"ok\":true}\n") << method;
    EXPECT_EQ(server.quitCalls(), 0) << "not before its delay";
    // Polls up to a deadline rather than sleeping a fixed time; if the action never comes, the
    // loop ends and the next check fails.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (server.quitCalls() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(server.quitCalls(), 1) << method;
    // Without this the POST round would start with the GET round's count and fail its check for 0.
    server.resetQuitCalls();
  }
  EXPECT_TRUE(server.quitOnIoThreads());
}

// Every /api/ path of the table asks for the token, then answers GET and POST alone, whatever kind
// of entry it is; a path is named once, and an envelope route lies under /api/.
TEST(RouteTable, EveryApiPathAsksForTheTokenThenTheMethod) {
  // No server listens here: the door judges a request by its path, method and headers against this
  // context. The table supplies the paths to try.
  tolvik::ServerContext context;
  context.serverAddr = "127.0.0.1:5";
  context.runToken = "tok";
  context.texts = tolvik::builtInTexts();
  tolvik::RouteTable table = tolvik::routeTable(context, [] {});
  const tolvik::FrontDoor door = tolvik::handler(context, [] {});
  int apiPaths = 0;
  for (const auto& [path, route] : table) {
    if (!path.starts_with("/api/")) continue;
    ++apiPaths;
    tolvik::Request head;
    head.path = path;
    head.method = "PUT";
    // The host must equal serverAddr. A wrong host is also answered with "forbidden", so it would
    // hide whether the token was what was refused.
    head.headers = {{"host", "127.0.0.1:5"}};
    auto refused = door.admit(head).refusal;
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->body, "forbidden\n") << path;
    head.headers["x-token"] = "tok";
    // With the token now right, only the method can be at fault. Lower-case get and post are
    // refused because method names are case-sensitive, and HEAD is refused here although the main
    // page answers it.
    for (const char* method : {"PUT", "HEAD", "DELETE", "get", "post"}) {
      head.method = method;
      refused = door.admit(head).refusal;
      ASSERT_TRUE(refused) << method << " " << path;
      EXPECT_EQ(refused->status, 405) << method << " " << path;
      EXPECT_EQ(refused->body, "method\n") << method << " " << path;
    }
    for (const char* method : {"GET", "POST"}) {
      head.method = method;
      EXPECT_FALSE(door.admit(head).refusal) << method << " " << path;
    }
  }
  // Guards against the loop passing only because it found few or no /api/ paths.
  EXPECT_GE(apiPaths, 21);
  // The first two calls name paths the table already holds; the third gives an envelope route a
  // path outside /api/.
  EXPECT_THROW(tolvik::addApi(table, "/api/data", tolvik::getOrPost, tolvik::Lane::Workers, {}), std::logic_error);
  EXPECT_THROW(tolvik::addPage(table, "/", tolvik::anyMethod, tolvik::Lane::Io, {}), std::logic_error);
  EXPECT_THROW(tolvik::addApi(table, "/data", tolvik::getOrPost, tolvik::Lane::Workers, {}), std::logic_error);
}

TEST(Envelope, FailureMessagesAreEscapedJson) {
  tolvik::ServerContext context;
  context.runToken = "tok";
  tolvik::Request request;
  request.method = "POST";
  request.headers["x-token"] = "tok";
  const auto reply = tolvik::apiReply(tolvik::Outcome::failed("א<ב&ג"));
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, "{\"error\":\"א\\u003cב\\u0026ג\"}\n");
  const auto value = tolvik::apiReply(tolvik::Outcome::value("[1]"));
  EXPECT_EQ(value.status, 200);
  EXPECT_EQ(value.body, "[1]\n");
}

struct Echo {
  std::string name;
};
// Ties the JSON member "name" to the field. It takes a non-const reference because decoding writes
// into the object.
json::Fields describe(Echo& e) { return {{"name", e.name}}; }

TEST(Envelope, DecodeBodyFailsWithTheBadInputMessage) {
  tolvik::Request request;
  request.body = "{\"name\":\"x\"}";
  Echo e;
  // An empty result means success; a failure comes back as a value holding the message.
  EXPECT_FALSE(tolvik::decodeBody(request, e));
  EXPECT_EQ(e.name, "x");
  // The body is still the valid one from above, so the flag alone must cause the failure.
  request.bodyTooLarge = true;
  const auto failed = tolvik::decodeBody(request, e);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "המידע שנשלח לא תקין");
  // In turn: nothing, a cut-off object, an array, a string, and an object whose member has the
  // wrong type. The flag is cleared each time so that the body itself is what fails.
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
  // Both %20 and + decode to a space, and %61 to the letter a, so %61b reads as ab. A key without
  // a value and an absent key both give an empty string. Keys match whole: jobs does not answer
  // for job.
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
  // The request is over 40 bytes, so at one byte per 100 ms it needs more than 4 s, well past this
  // limit. A limit restarted by each byte would never trigger, since no single gap comes near 600
  // ms.
  limits.headerTime = std::chrono::milliseconds(600);
  TestServer server(tolvik::builtInTexts(), limits);
  const std::string request = "GET /alive HTTP/1.1\r\nHost: " + server.address() + "\r\n\r\n";

  // One header byte at a time, slower than the limit allows in all.
  RawConnection slow(server.address());
  ASSERT_TRUE(slow.connected());
  const auto start = std::chrono::steady_clock::now();
  bool cut = false;
  for (char c : request) {
    // A close by the server can show up either as a failed send or, after the pause, as a closed
    // connection, so both are checked.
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
  // Allows for a late timer but stays well below the time the whole request would take, so the cut
  // must have come from the limit.
  EXPECT_LT(elapsed, std::chrono::milliseconds(1500));

  // Keep-alive: a second request after a pause longer than the header limit is still served.
  RawConnection kept(server.address());
  ASSERT_TRUE(kept.connected());
  ASSERT_TRUE(kept.send(request));
  ASSERT_FALSE(kept.reply().empty());
  // Twice the header limit: the time between requests must not count as time spent on headers.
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
  // The limit is 40 MiB, 41943040 bytes. The text around the filler takes 20 bytes before it and 2
  // after, hence the 22 subtracted to reach exactly one byte more. As the JSON is well formed,
  // only its size can be the reason for the refusal.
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
