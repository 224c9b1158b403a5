// PDF exports wait for the browser on a lane of their own: while many are queued, saves and the
// window's heartbeat are answered at once.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "documents/pdf.h"
#include "documents/print_fixture.h"
#include "platform/desktop.h"
#include "shell/lifetime.h"

namespace print_test {
namespace {

using namespace std::chrono_literals;

class ExportsLane : public PrintTest {};

TEST_F(ExportsLane, ASaveAndTheHeartbeatAreAnsweredWhileFortyExportsWait) {
  // Each browser run waits until the test lets it end (or is gone), without printing.
  stub("chromium", "while [ ! -e \"$STUB_LOG/release\" ] && [ -d \"$STUB_LOG\" ]; do sleep 0.02; done\n");
  std::vector<std::future<HttpReply>> exports;
  for (int i = 0; i < 40; ++i)
    exports.push_back(std::async(std::launch::async, [this] {
      return server->api("/api/pdf", "{\"name\":\"x\",\"data\":{\"ids\":[]},\"parts\":[]}", "POST", 60000);
    }));
  ASSERT_EQ(awaitCalls("chromium", 1).size(), 1u);
  std::this_thread::sleep_for(300ms);  // the others reach the server and queue

  const HttpReply saved = server->api("/api/data", "{\"people\":[],\"items\":[],\"settings\":{}}", "POST", 3000);
  EXPECT_EQ(saved.status, 200) << saved.body;
  testing_support::HttpRequest alive;
  alive.url = server->url("/alive");
  alive.timeoutMs = 3000;
  EXPECT_EQ(testing_support::send(alive).status, 204);
  // The print page that the waiting browser was given is served too.
  const auto runs = calls("chromium");
  ASSERT_EQ(runs.size(), 1u);  // they take turns: one browser at a time
  EXPECT_EQ(get(runs[0].back().substr(server->url("").size())).status, 200);
  EXPECT_TRUE(tolvik::busy());

  writeFile(logs / "release", "");
  for (auto& reply : exports) {
    HttpReply got = reply.get();
    EXPECT_EQ(got.status, 400);
    EXPECT_EQ(member(got.body, "error"), platform::pdfMessages().failed);
  }
  EXPECT_EQ(calls("chromium").size(), 40u);
  EXPECT_FALSE(tolvik::busy());
}

}  // namespace
}  // namespace print_test
