#pragma once
// The data document's routes over a fresh configuration folder, with a save that names its base.
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "shell/route.h"
#include "storage_fixture.h"

namespace storage_test {

class DataRevisionTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    tolvik::addStorageRoutes(table, tolvik::ServerContext{});
  }

  // A save through the route, naming the revision it was made from (none when `revision` is empty).
  tolvik::Outcome save(const std::string& body, const std::string& revision, const std::string& window = "",
                       const std::string& sequence = "") {
    tolvik::Request request;
    request.method = "POST";
    request.path = "/api/data";
    request.body = body;
    if (!revision.empty()) request.headers["x-revision"] = revision;
    if (!window.empty()) request.headers["x-window"] = window;
    if (!sequence.empty()) request.headers["x-save-seq"] = sequence;
    return table.at("/api/data").api(request);
  }

  // The revision the state object names.
  std::string stateRevision() {
    tolvik::Request request;
    request.method = "GET";
    request.path = "/api/state";
    tolvik::Outcome state = table.at("/api/state").api(request);
    std::int64_t revision = 0;
    const json::Fields fields{{"revision", revision}};
    EXPECT_TRUE(json::decode(state.json, fields)) << state.json;
    return std::to_string(revision);
  }

  static std::string revisionOf(const tolvik::Outcome& outcome) {
    EXPECT_EQ(outcome.kind, tolvik::Outcome::Kind::Value) << outcome.message;
    std::int64_t revision = 0;
    bool ok = false;
    const json::Fields fields{{"ok", ok}, {"revision", revision}};
    EXPECT_TRUE(json::decode(outcome.json, fields)) << outcome.json;
    EXPECT_TRUE(ok);
    return std::to_string(revision);
  }

  tolvik::RouteTable table;
};

}  // namespace storage_test
