/*
 * Speaks raw TCP to a server on this machine, with each read bounded by a time limit. The asio
 * objects sit behind Socket, whose readSome turns an asynchronous read into a blocking one with a
 * timeout; reply and closedWithin loop over it against a fixed deadline. Bytes read past the end
 * of one reply wait in pending_ for the next call of reply.
 */
#include "support/raw_connection.h"

#include <boost/asio.hpp>
#include <cstdlib>

namespace testing_support {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct RawConnection::Socket {
  asio::io_context io;
  tcp::socket socket{io};
  bool connected = false;

  // Reads what arrives within `limit`: the bytes, or an error (the end of the stream included);
  // `timedOut` when nothing came.
  std::size_t readSome(char* buffer, std::size_t size, std::chrono::milliseconds limit, boost::system::error_code& ec,
                       bool& timedOut) {
    std::size_t got = 0;
    bool done = false;
    socket.async_read_some(asio::buffer(buffer, size), [&](boost::system::error_code error, std::size_t n) {
      done = true;
      ec = error;
      got = n;
    });
    // An io_context that has run out of work stays stopped, so without the restart a second read
    // would return at once.
    io.restart();
    io.run_for(limit);
    timedOut = !done;
    // The handler refers to locals of this call and to the caller's buffer. The cancelled read
    // must therefore finish in run() before the function returns.
    if (!done) {
      socket.cancel();
      io.restart();
      io.run();
    }
    return got;
  }
};

RawConnection::RawConnection(const std::string& address) : socket_(std::make_unique<Socket>()) {
  boost::system::error_code ec;
  const auto port = static_cast<unsigned short>(std::stoi(address.substr(address.find(':') + 1)));
  socket_->socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  socket_->connected = !ec;
}

RawConnection::~RawConnection() = default;

bool RawConnection::connected() const { return socket_->connected; }

bool RawConnection::send(const std::string& bytes) {
  boost::system::error_code ec;
  asio::write(socket_->socket, asio::buffer(bytes), ec);
  return !ec;
}

namespace {

// The length of the whole reply at the start of `text`, or 0 while its headers are not all in.
std::size_t wholeReply(const std::string& text) {
  const std::size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) return 0;
  std::size_t length = 0;
  const std::size_t field = text.find("Content-Length: ");
  // The field counts only before the blank line, so the same words in a body are ignored. 16 is
  // the length of "Content-Length: ".
  if (field != std::string::npos && field < end) length = std::strtoul(text.c_str() + field + 16, nullptr, 10);
  // With the blank line found at 34 and a length of 2, the whole reply takes 34 + 4 + 2 = 40
  // bytes. No length field counts as an empty body.
  return end + 4 + length;
}

std::chrono::milliseconds until(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

}  // namespace

std::string RawConnection::reply(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const std::size_t size = wholeReply(pending_); size > 0 && pending_.size() >= size) {
      std::string got = pending_.substr(0, size);
      pending_.erase(0, size);
      return got;
    }
    const auto left = until(deadline);
    if (left.count() <= 0) break;
    char buffer[65536];
    boost::system::error_code ec;
    bool timedOut = false;
    const std::size_t n = socket_->readSome(buffer, sizeof buffer, left, ec, timedOut);
    if (timedOut || ec) break;
    pending_.append(buffer, n);
  }
  // On a timeout, a close or an error the caller gets whatever part arrived, possibly nothing.
  std::string got = std::move(pending_);
  pending_.clear();
  return got;
}

bool RawConnection::closedWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = until(deadline);
    if (left.count() <= 0) return false;
    char buffer[65536];
    boost::system::error_code ec;
    bool timedOut = false;
    // Data that came before the close has to be read away first, since the end of the stream shows
    // only after it.
    socket_->readSome(buffer, sizeof buffer, left, ec, timedOut);
    if (timedOut) return false;
    if (ec) return true;  // an end of stream, or a reset
  }
}

}  // namespace testing_support
