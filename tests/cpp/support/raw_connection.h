#pragma once
// A plain TCP connection to a test server, for what an HTTP client library would hide: requests
// sent in pieces, bodies announced and never sent, and whether the server closed the connection.
#include <chrono>
#include <memory>
#include <string>

namespace testing_support {

class RawConnection {
 public:
  explicit RawConnection(const std::string& address);  // "127.0.0.1:port"
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const;
  bool send(const std::string& bytes);
  // What arrives until a whole reply (headers and the body its length gives) is in, the server
  // closes, or `limit` passes.
  std::string reply(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // True when the server closes the connection within `limit` (what arrives first is dropped).
  bool closedWithin(std::chrono::milliseconds limit);

 private:
  struct Socket;
  std::unique_ptr<Socket> socket_;
  std::string pending_;
};

}  // namespace testing_support
