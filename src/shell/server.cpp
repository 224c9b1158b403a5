#include "shell/server.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>
#include <vector>

namespace tolvik {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct Listener {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

std::shared_ptr<Listener> listenLoopback(int port) {
  auto listener = std::make_shared<Listener>();
  boost::system::error_code ec;
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  listener->acceptor.open(endpoint.protocol(), ec);
  if (ec) return nullptr;
  // SO_REUSEADDR lets a new instance take the port while old connections linger in TIME_WAIT;
  // on Linux it never lets two sockets listen on one port (SO_REUSEPORT would, and is not used).
  listener->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  listener->acceptor.bind(endpoint, ec);
  if (ec) return nullptr;
  listener->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return nullptr;
  return listener;
}

void stopServing(Listener& listener) { listener.io.stop(); }

int listenerPort(const Listener& listener) {
  boost::system::error_code ec;
  return listener.acceptor.local_endpoint(ec).port();
}

namespace {

// A request body that keeps at most `limit` bytes and notes whether more came.
struct CappedBody {
  struct value_type {
    std::string data;
    std::size_t limit = 0;
    bool tooLarge = false;
  };

  struct reader {
    value_type& body;
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& b) : body(b) {}

    void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
      ec = {};
      if (length) body.data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, body.limit)));
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      ec = {};
      std::size_t total = 0;
      for (const auto b : beast::buffers_range_ref(buffers)) {
        const std::size_t room = body.limit - body.data.size();
        const std::size_t keep = std::min(room, b.size());
        body.data.append(static_cast<const char*>(b.data()), keep);
        if (keep < b.size()) body.tooLarge = true;
        total += b.size();
      }
      return total;
    }

    void finish(beast::error_code& ec) { ec = {}; }
  };
};

Request toRequest(http::request<CappedBody>& message) {
  Request request;
  request.method = std::string(message.method_string());
  const std::string_view target = message.target();
  const std::size_t q = target.find('?');
  request.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) request.query = std::string(target.substr(q + 1));
  for (const auto& field : message) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    request.headers.emplace(std::move(name), std::string(field.value()));  // the first value counts
  }
  request.body = std::move(message.body().data);
  request.bodyTooLarge = message.body().tooLarge;
  return request;
}

http::response<http::string_body> toResponse(Reply reply, unsigned version, bool keepAlive) {
  http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
  for (auto& [name, value] : reply.headers) response.set(name, value);
  response.body() = std::move(reply.body);
  response.keep_alive(keepAlive);
  response.prepare_payload();
  return response;
}

struct Shared {
  RequestHandler handler;
  ServerLimits limits;
  asio::thread_pool workers{32};
};

asio::awaitable<void> session(tcp::socket socket, std::shared_ptr<Shared> shared) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  bool first = true;
  try {
    for (;;) {
      // An idle keep-alive connection may wait without limit; the header clock starts with the
      // first byte of the next request (or with the connection, for its first request).
      if (!first && buffer.size() == 0) {
        stream.expires_never();
        co_await stream.socket().async_wait(tcp::socket::wait_read, asio::use_awaitable);
      }
      first = false;
      http::request_parser<CappedBody> parser;
      parser.body_limit(boost::none);
      parser.header_limit(64 * 1024);
      parser.get().body().limit = shared->limits.bodyBytes;
      stream.expires_after(shared->limits.headerTime);
      co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);
      stream.expires_never();
      if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
        http::response<http::empty_body> proceed{http::status::continue_, parser.get().version()};
        co_await http::async_write(stream, proceed, asio::use_awaitable);
      }
      co_await http::async_read(stream, buffer, parser, asio::use_awaitable);

      http::request<CappedBody> message = parser.release();
      const bool keepAlive = message.keep_alive();
      const unsigned version = message.version();
      const bool head = message.method() == http::verb::head;
      Request request = toRequest(message);
      Reply reply;
      if (request.path.rfind("/api/", 0) == 0) {
        auto executor = co_await asio::this_coro::executor;
        co_await asio::post(shared->workers, asio::use_awaitable);
        reply = shared->handler(request);
        co_await asio::post(executor, asio::use_awaitable);
      } else {
        reply = shared->handler(request);
      }
      auto response = toResponse(std::move(reply), version, keepAlive);
      if (head) {
        http::response_serializer<http::string_body> serializer{response};
        co_await http::async_write_header(stream, serializer, asio::use_awaitable);
      } else {
        co_await http::async_write(stream, response, asio::use_awaitable);
      }
      if (!keepAlive) break;
    }
  } catch (const std::exception&) {
    // Timeouts, resets and malformed requests end the connection.
  }
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

asio::awaitable<void> acceptLoop(Listener& listener, std::shared_ptr<Shared> shared) {
  for (;;) {
    auto [error, socket] = co_await listener.acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    if (error) {
      // Out of descriptors or a connection dropped while queued: wait a little and go on.
      if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
          error == asio::error::connection_aborted || error == asio::error::no_memory) {
        asio::steady_timer pause(listener.io, std::chrono::milliseconds(50));
        co_await pause.async_wait(asio::use_awaitable);
        continue;
      }
      co_return;  // the listener failed: serving ends
    }
    boost::system::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    asio::co_spawn(listener.io, session(std::move(socket), shared), asio::detached);
  }
}

}  // namespace

void serve(std::shared_ptr<Listener> listener, RequestHandler handler, ServerLimits limits) {
  auto shared = std::make_shared<Shared>();
  shared->handler = std::move(handler);
  shared->limits = limits;
  asio::co_spawn(listener->io, acceptLoop(*listener, shared), [l = listener.get()](std::exception_ptr) { l->io.stop(); });
  const unsigned ioThreads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < ioThreads; ++i) threads.emplace_back([&] { listener->io.run(); });
  listener->io.run();
  for (auto& t : threads) t.join();
  shared->workers.join();
}

}  // namespace tolvik
