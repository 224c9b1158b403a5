/*
 * Runs the server on its own thread for the object's lifetime, so tests can send it real HTTP
 * requests and count quits.
 */
#include "support/test_server.h"

#include <stdexcept>

#include "shell/instance.h"

namespace testing_support {

TestServer::TestServer(tolvik::PageTexts texts, tolvik::ServerLimits limits, std::chrono::milliseconds quitDelay) {
  listener_ = tolvik::listenLoopback(0);
  if (!listener_) throw std::runtime_error("cannot listen");
  context_.serverAddr = "127.0.0.1:" + std::to_string(tolvik::listenerPort(*listener_));
  context_.runToken = tolvik::newToken();
  context_.texts = texts;
  context_.quitDelay = quitDelay;
  auto door = tolvik::handler(context_, [this] {
    // Counted before quitCalls_, so a test that sees the call also sees a wrong thread.
    if (!tolvik::onIoThread(*listener_)) ++quitOffIo_;
    ++quitCalls_;
  });
  thread_ = std::thread([this, door, limits] { tolvik::serve(listener_, door, limits); });
}

TestServer::~TestServer() {
  // Comes before join, which blocks until serve returns.
  tolvik::stopServing(*listener_);
  thread_.join();
}

HttpReply TestServer::api(const std::string& path, const std::string& body, const std::string& method,
                          long timeoutMs) const {
  HttpRequest request;
  request.method = method;
  request.timeoutMs = timeoutMs;
  request.url = url(path);
  request.headers = {"X-Token: " + token()};
  request.body = body;
  return send(request);
}

}  // namespace testing_support
