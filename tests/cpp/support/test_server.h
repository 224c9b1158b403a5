#pragma once
// The whole front door and route table served in-process on a system-chosen loopback port.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "shell/page.h"
#include "shell/routes.h"
#include "shell/server.h"
#include "support/http_client.h"

namespace testing_support {

class TestServer {
 public:
  explicit TestServer(tolvik::PageTexts texts = tolvik::builtInTexts(), tolvik::ServerLimits limits = {},
                      std::chrono::milliseconds quitDelay = tolvik::ServerContext{}.quitDelay);
  ~TestServer();

  const std::string& address() const { return context_.serverAddr; }
  const std::string& token() const { return context_.runToken; }
  std::string url(const std::string& path) const { return "http://" + address() + path; }
  int quitCalls() const { return quitCalls_; }
  void resetQuitCalls() { quitCalls_ = 0; }
  // True when every run of the quit action so far was on one of the server's I/O threads.
  bool quitOnIoThreads() const { return quitOffIo_ == 0; }

  // An /api/ request with the right token and host.
  HttpReply api(const std::string& path, const std::string& body = "", const std::string& method = "POST",
                long timeoutMs = 10000) const;

 private:
  tolvik::ServerContext context_;
  std::shared_ptr<tolvik::Listener> listener_;
  std::thread thread_;
  std::atomic<int> quitCalls_{0}, quitOffIo_{0};
};

}  // namespace testing_support
