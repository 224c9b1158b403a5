#pragma once
// One plain HTTP/1.1 exchange with a server on this machine's loopback address, for the
// single-instance handshake. It blocks the caller, which runs before serving begins.
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tolvik {

struct LoopbackRequest {
  std::string method = "GET";
  std::string address;  // "127.0.0.1:port", also sent as Host
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with its Content-Length, and no content type, when not empty
};

struct LoopbackReply {
  bool answered = false;  // a status line and headers came back
  std::string body;       // as much of the body as came within the limits
};

// Sends `request` and reads the reply; connecting, sending and reading all end within `limit`.
// Nothing is sent when the socket listening at the address is not of our own account (it counts
// as no answer).
// At most `maxBody` bytes of the body are read; a body that breaks off or runs past the time
// limit only comes back shorter.
LoopbackReply exchangeLoopback(const LoopbackRequest& request, std::chrono::milliseconds limit, std::size_t maxBody);

}  // namespace tolvik
