// Saves of the data document whose body is written while it arrives: stored as sent when it is good,
// and otherwise (refused, not JSON, from an older copy, a failed write or flush, a client that stops
// midway) the stored register stays whole and the body's temporary file goes.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "json/json.h"
#include "platform/failure_points.h"
#include "shell/route.h"
#include "storage/data_revision.h"
#include "storage/folders.h"
#include "storage/storage_fixture.h"
#include "support/raw_connection.h"
#include "support/test_server.h"

namespace storage_test {
namespace {

using namespace std::chrono_literals;

// A register of about `bytes` bytes, as a window sends it.
std::string registerOf(std::size_t bytes, const std::string& mark) {
  std::string items;
  for (int k = 0; items.size() < bytes; ++k)
    items += std::string(k ? "," : "") + R"({"id":"i)" + std::to_string(k) + R"(","title":"מזוזה )" + mark + R"("})";
  return R"({"people":[],"settings":{},"items":[)" + items + "]}";
}

class StreamedSave : public StorageTest {
 protected:
  static tolvik::ServerLimits streamingLimits() {
    tolvik::ServerLimits limits;
    limits.streamBodyBytes = 64 * 1024;
    return limits;
  }

  void SetUp() override {
    StorageTest::SetUp();
    server = std::make_unique<testing_support::TestServer>(tolvik::builtInTexts(), streamingLimits());
  }
  void TearDown() override {
    server.reset();
    StorageTest::TearDown();
  }

  std::string revision() {
    std::int64_t number = 0;
    EXPECT_TRUE(json::decode(server->api("/api/state").body, json::Fields{{"revision", number}}));
    return std::to_string(number);
  }

  // A save of window `window`, made from revision `base`.
  testing_support::HttpReply save(const std::string& body, const std::string& base, const std::string& window = "w") {
    testing_support::HttpRequest request;
    request.method = "POST";
    request.url = server->url("/api/data");
    request.headers = {"X-Token: " + server->token(), "X-Revision: " + base, "X-Window: " + window,
                       "X-Save-Seq: " + std::to_string(++sequence)};
    request.body = body;
    return testing_support::send(request);
  }

  static std::string errorOf(std::string_view message) { return "{\"error\":\"" + std::string(message) + "\"}\n"; }

  // No temporary file of the streamed body is left, within a moment (it may go on the pool).
  bool temporaryGone() {
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
      if (!fs::exists(config() / "data.json.in.tmp") && !fs::exists(config() / "data.json.tmp")) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::unique_ptr<testing_support::TestServer> server;
  int sequence = 0;
};

TEST_F(StreamedSave, AGoodBodyIsStoredAsSentAndAnythingElseLeavesTheRegisterWhole) {
  const std::string stored = registerOf(300 * 1024, "stored");
  ASSERT_EQ(save(stored, revision()).status, 200);
  ASSERT_EQ(readFile(config() / "data.json"), stored);
  EXPECT_TRUE(temporaryGone());
  const std::string older = revision();
  ASSERT_EQ(save(stored, older).status, 200);  // a later save, over the stored one

  const std::string lost = registerOf(300 * 1024, "lost");
  struct Case {
    const char* what;
    std::string body;
    bool fromOlderCopy = false;
    platform::FailurePoint failure = platform::FailurePoint::threadStart;
    int failures = 0;
    std::string reply;
  };
  const Case cases[] = {
      {"not JSON", lost.substr(0, lost.size() - 1), false, {}, 0, errorOf(tolvik::badInputMessage)},
      {"from an older copy", lost, true, {}, 0, errorOf(storage::staleCopyMessage)},
      {"a failed write", lost, false, platform::FailurePoint::write, 1, errorOf(storage::saveFailedMessage)},
      {"a failed flush", lost, false, platform::FailurePoint::flush, 1, errorOf(storage::saveFailedMessage)},
  };
  for (const Case& c : cases) {
    // from an older copy: another window's, made before the latest save
    const std::string base = c.fromOlderCopy ? older : revision();
    if (c.failures) platform::failNext(c.failure, c.failures);
    const testing_support::HttpReply reply = save(c.body, base, c.fromOlderCopy ? "other" : "w");
    EXPECT_EQ(reply.status, 400) << c.what;
    EXPECT_EQ(reply.body, c.reply) << c.what;
    EXPECT_EQ(readFile(config() / "data.json"), stored) << c.what;
    EXPECT_TRUE(temporaryGone()) << c.what;
  }
  // and the next save is made
  ASSERT_EQ(save(lost, revision()).status, 200);
  EXPECT_EQ(readFile(config() / "data.json"), lost);
  EXPECT_TRUE(temporaryGone());
}

TEST_F(StreamedSave, ABodyWithSpaceAroundItsValueIsStoredWithout) {
  const std::string value = registerOf(200 * 1024, "spaced");
  for (const std::string& body : {"\n" + value, value + "\r\n", value + " trailing"}) {
    ASSERT_EQ(save(body, revision()).status, 200);
    EXPECT_EQ(readFile(config() / "data.json"), value);
    EXPECT_TRUE(temporaryGone());
  }
}

TEST_F(StreamedSave, AClientThatStopsMidwayLeavesTheRegisterWhole) {
  const std::string stored = registerOf(100 * 1024, "stored");
  ASSERT_EQ(save(stored, revision()).status, 200);
  const std::string body = registerOf(2 * 1024 * 1024, "lost");
  {
    testing_support::RawConnection connection(server->address());
    ASSERT_TRUE(connection.send("POST /api/data HTTP/1.1\r\nHost: " + server->address() + "\r\nX-Token: " +
                                server->token() + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                body.substr(0, body.size() / 2)));
    // until the temporary file has been begun
    for (auto until = std::chrono::steady_clock::now() + 5s;
         !fs::exists(config() / "data.json.in.tmp") && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(fs::exists(config() / "data.json.in.tmp"));
  }
  EXPECT_TRUE(temporaryGone());
  EXPECT_EQ(readFile(config() / "data.json"), stored);
  ASSERT_EQ(save(body, revision()).status, 200);
  EXPECT_EQ(readFile(config() / "data.json"), body);
}

}  // namespace
}  // namespace storage_test
