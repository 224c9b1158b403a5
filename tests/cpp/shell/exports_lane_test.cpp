// PDF exports wait for the browser on a lane of their own: while many are queued, saves and the
// window's heartbeat are answered at once.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "documents/pdf.h"
#include "documents/print_fixture.h"
#include "shell/lifetime.h"

namespace print_test {
namespace {

using namespace std::chrono_literals;

class ExportsLane : public PrintTest {};

TEST_F(ExportsLane, ASaveAndTheHeartbeatAreAnsweredWhileFortyExportsWait) {
  // Each browser run waits until the test lets it end, without printing.
  stub("chromium", "while [ ! -e \"$STUB_LOG/release\" ]; do sleep 0.02; done\n");
  std::vector<std::future<HttpReply>> exports;
  for (int i = 0; i < 40; ++i)
    exports.push_back(std::async(std::launch::async, [this] {
      testing_support::HttpRequest r;
      r.method = "POST";
      r.url = server->url("/api/pdf");
      r.headers = {"X-Token: " + server->token()};
      r.body = "{\"name\":\"x\",\"data\":{\"ids\":[]},\"parts\":[]}";
      r.timeoutMs = 60000;
      return testing_support::send(r);
    }));
  ASSERT_EQ(awaitCalls("chromium", 1).size(), 1u);
  std::this_thread::sleep_for(300ms);  // the others reach the server and queue

  testing_support::HttpRequest save;
  save.method = "POST";
  save.url = server->url("/api/data");
  save.headers = {"X-Token: " + server->token()};
  save.body = "{\"people\":[],\"items\":[],\"settings\":{}}";
  save.timeoutMs = 3000;
  const HttpReply saved = testing_support::send(save);
  EXPECT_EQ(saved.status, 200) << saved.body;
  testing_support::HttpRequest alive;
  alive.url = server->url("/alive");
  alive.timeoutMs = 3000;
  EXPECT_EQ(testing_support::send(alive).status, 204);
  // The print page of a waiting export is served too.
  EXPECT_EQ(get("/kit?job=none").status, 404);
  // They take turns: one browser at a time.
  EXPECT_EQ(calls("chromium").size(), 1u);
  EXPECT_TRUE(tolvik::busy());

  writeFile(logs / "release", "");
  for (auto& reply : exports) {
    HttpReply got = reply.get();
    EXPECT_EQ(got.status, 400);
    EXPECT_EQ(member(got.body, "error"), documents::pdfFailedMessage);
  }
  EXPECT_EQ(calls("chromium").size(), 40u);
  EXPECT_FALSE(tolvik::busy());
}

}  // namespace
}  // namespace print_test
