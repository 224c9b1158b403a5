#include "shell/loopback_client.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/peer_account.h"

namespace tolvik {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Runs the one operation just started on `io` to its end (or the stream's time limit).
void finish(asio::io_context& io) {
  io.restart();
  io.run();
}

bool endpointOf(const std::string& address, tcp::endpoint& endpoint) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  boost::system::error_code ec;
  const asio::ip::address host = asio::ip::make_address(address.substr(0, colon), ec);
  if (ec || !host.is_loopback()) return false;
  unsigned port = 0;
  for (char c : address.substr(colon + 1)) {
    if (c < '0' || c > '9' || port > 65535) return false;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  if (port == 0 || port > 65535) return false;
  endpoint = tcp::endpoint(host, static_cast<unsigned short>(port));
  return true;
}

}  // namespace

LoopbackReply exchangeLoopback(const LoopbackRequest& request, std::chrono::milliseconds limit, std::size_t maxBody) {
  LoopbackReply reply;
  tcp::endpoint endpoint;
  if (!endpointOf(request.address, endpoint)) return reply;

  http::request<http::string_body> message{http::string_to_verb(request.method), request.target, 11};
  message.set(http::field::host, request.address);
  for (const auto& [name, value] : request.headers) message.set(name, value);
  if (!request.body.empty()) {
    message.body() = request.body;
    message.prepare_payload();
  }

  // The operations are asynchronous only so that one time limit covers them all: the stream's
  // expiry is set once and holds for every read and write that follows.
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(limit);
  beast::error_code ec;
  stream.async_connect(endpoint, [&](beast::error_code e) { ec = e; });
  finish(io);
  if (ec) return reply;
  // Another account's program, or one whose account can't be told, gets nothing from us.
  if (!platform::listenerIsOwnAccount(endpoint.port())) return reply;
  http::async_write(stream, message, [&](beast::error_code e, std::size_t) { ec = e; });
  finish(io);
  if (ec) return reply;

  beast::flat_buffer buffer;
  http::response_parser<http::buffer_body> parser;
  parser.body_limit(boost::none);  // the cap is ours, below: what fits is kept, the rest not read
  http::async_read_header(stream, buffer, parser, [&](beast::error_code e, std::size_t) { ec = e; });
  finish(io);
  if (ec) return reply;
  reply.answered = true;

  char chunk[64 * 1024];
  while (!parser.is_done() && reply.body.size() < maxBody) {
    parser.get().body().data = chunk;
    parser.get().body().size = sizeof chunk;
    http::async_read(stream, buffer, parser, [&](beast::error_code e, std::size_t) { ec = e; });
    finish(io);
    const std::size_t got = sizeof chunk - parser.get().body().size;
    reply.body.append(chunk, std::min(got, maxBody - reply.body.size()));
    if (ec && ec != http::error::need_buffer) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return reply;
}

}  // namespace tolvik
