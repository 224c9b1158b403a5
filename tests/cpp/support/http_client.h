#pragma once
// A small HTTP client for tests, over Beast.
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct HttpReply {
  long status = 0;  // 0: no reply
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  long timeoutMs = 10000;
};

HttpReply send(const HttpRequest& request);

}  // namespace testing_support
