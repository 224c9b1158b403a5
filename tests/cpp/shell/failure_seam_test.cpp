// The server under failures made to happen: no thread to be had, a write or a flush to the disk
// that fails. Each is answered, and the program goes on serving.
#include <gtest/gtest.h>

#include "platform/failure_points.h"
#include "shell/routes.h"
#include "storage/folders.h"
#include "storage/storage_fixture.h"
#include "support/test_server.h"

namespace storage_test {
namespace {

class FailureSeam : public StorageTest {};

TEST_F(FailureSeam, EachFailureIsAnsweredAndTheServerGoesOn) {
  testing_support::TestServer server;
  const std::string saved = R"({"people":[],"items":[],"settings":{}})";
  ASSERT_EQ(server.api("/api/data", saved).status, 200);
  struct Case {
    platform::FailurePoint point;
    long status;
    std::string message;
  };
  const Case cases[] = {
      {platform::FailurePoint::threadStart, 500, std::string(tolvik::unforeseenFailureMessage)},
      {platform::FailurePoint::write, 400, std::string(storage::saveFailedMessage)},
      {platform::FailurePoint::flush, 400, std::string(storage::saveFailedMessage)},
  };
  for (const Case& c : cases) {
    platform::failNext(c.point);
    const testing_support::HttpReply reply = server.api("/api/data", R"({"lost":true})");
    EXPECT_EQ(reply.status, c.status) << static_cast<int>(c.point);
    EXPECT_EQ(reply.body, "{\"error\":\"" + c.message + "\"}\n");
    EXPECT_EQ(readFile(config() / "data.json"), saved);  // the old register whole
    // still serving, and the next save is made
    testing_support::HttpRequest alive;
    alive.url = server.url("/alive");
    EXPECT_EQ(testing_support::send(alive).status, 204);
    EXPECT_EQ(server.api("/api/data", saved).status, 200);
  }
}

}  // namespace
}  // namespace storage_test
