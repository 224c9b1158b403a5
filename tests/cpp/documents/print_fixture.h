#pragma once
// A private home and an in-process server for the printing tests; a stub browser named
// "chromium" stands alone on PATH when a test asks for one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "storage/storage_fixture.h"
#include "support/test_server.h"

namespace print_test {

namespace fs = std::filesystem;
using platform_test::Arguments;
using platform_test::readFile;
using platform_test::writeFile;
using testing_support::HttpReply;

class PrintTest : public storage_test::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    fs::create_directories(root / "tmp");  // Chromium keeps its profile's lock socket there
    server = std::make_unique<testing_support::TestServer>();
  }
  void TearDown() override {
    server.reset();
    StorageTest::TearDown();
  }

  HttpReply get(const std::string& path) const {
    testing_support::HttpRequest request;
    request.url = server->url(path);
    return testing_support::send(request);
  }

  // The value of one string member of a JSON reply.
  static std::string member(const std::string& json, const char* key) {
    std::string value;
    const json::Fields fields{{key, value}};
    EXPECT_TRUE(json::decode(json, fields)) << json;
    return value;
  }

  std::unique_ptr<testing_support::TestServer> server;
};

}  // namespace print_test
