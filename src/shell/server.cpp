#include "shell/server.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "common/side_task.h"
#include "platform/cpus.h"
#include "platform/failure_points.h"
#include "platform/listener.h"
#include "platform/memory.h"
#include "platform/peer_account.h"
#include "shell/http_message.h"
#include "shell/lazy_pool.h"
#include "shell/lifetime.h"

namespace tolvik {

namespace asio = boost::asio;
namespace beast = boost::beast;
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
  // Binding must fail while another socket listens on the port: the single-instance check says so.
  if (platform::prepareListener(static_cast<std::uintptr_t>(listener->acceptor.native_handle()))) return nullptr;
  listener->acceptor.bind(endpoint, ec);
  if (ec) return nullptr;
  listener->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return nullptr;
  return listener;
}

void stopServing(Listener& listener) { listener.io.stop(); }

bool onIoThread(Listener& listener) { return listener.io.get_executor().running_in_this_thread(); }

int listenerPort(const Listener& listener) {
  boost::system::error_code ec;
  return listener.acceptor.local_endpoint(ec).port();
}

std::uintptr_t listenerHandle(Listener& listener) {
  return static_cast<std::uintptr_t>(listener.acceptor.native_handle());
}

std::size_t connectionCap(std::size_t openFiles) {
  constexpr std::size_t roomForRoutes = 128;
  if (openFiles == 0) return ServerLimits{}.connections;
  return openFiles > 2 * roomForRoutes ? openFiles - roomForRoutes : openFiles / 2;
}

namespace {

// One client connection. Its socket and stream are touched only on the connection's strand.
struct Connection {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  bool idle = false;  // waiting for its next request (strand only)
  // Its place in the idle order while it waits (under connectionsLock).
  std::optional<std::list<std::weak_ptr<Connection>>::iterator> idleEntry;
};

struct Shared {
  explicit Shared(const ServerLimits& serverLimits) : limits(serverLimits), workers(limits.workers) {}
  FrontDoor door;
  ServerLimits limits;
  // Blocking work is file I/O and the site check's child (at most two exchanges of 10 s, one at a
  // time); a few threads serve it (limits.workers). Both pools start with their first work.
  LazyPool workers;
  LazyPool exportLane{1};  // exports take turns; queued ones hold no thread
  // The account check of each new connection, apart from the routes' work, so that a connection
  // never waits for a worker held by a slow route.
  LazyPool accountChecks{2};
  std::mutex connectionsLock;       // guards open, idleOrder and each connection's idleEntry
  std::size_t open = 0;
  std::list<std::weak_ptr<Connection>> idleOrder;  // the longest idle first
};

// Marks a connection idle for as long as it lives, so the cap can close it to make room.
struct IdleMark {
  IdleMark(Shared& shared, std::shared_ptr<Connection> connection) : shared(shared), connection(connection) {
    connection->idle = true;
    std::lock_guard<std::mutex> hold(shared.connectionsLock);
    connection->idleEntry = shared.idleOrder.insert(shared.idleOrder.end(), connection);
  }
  ~IdleMark() {
    connection->idle = false;
    std::lock_guard<std::mutex> hold(shared.connectionsLock);
    if (connection->idleEntry) shared.idleOrder.erase(*connection->idleEntry);
    connection->idleEntry.reset();
  }
  IdleMark(const IdleMark&) = delete;
  IdleMark& operator=(const IdleMark&) = delete;
  Shared& shared;
  std::shared_ptr<Connection> connection;
};

// Counts a new connection in. At the cap the longest idle connection is closed to make room,
// so the window's next heartbeat always gets in; false when every connection is busy.
bool makeRoom(Shared& shared) {
  std::shared_ptr<Connection> oldest;
  {
    std::lock_guard<std::mutex> hold(shared.connectionsLock);
    while (shared.open >= shared.limits.connections && !oldest && !shared.idleOrder.empty()) {
      oldest = shared.idleOrder.front().lock();
      if (oldest) oldest->idleEntry.reset();
      shared.idleOrder.pop_front();
    }
    if (shared.open >= shared.limits.connections && !oldest) return false;
    ++shared.open;  // the closed one counts itself out when its session ends
  }
  if (oldest)
    asio::post(oldest->stream.get_executor(), [oldest] {
      // Unless a request has begun meanwhile: the wait for it wakes to an end of stream.
      boost::system::error_code ignored;
      if (oldest->idle) oldest->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    });
  return true;
}

// Waits until the next request begins to arrive and reads its first bytes into `buffer`. Only
// bytes that have come start the header deadline; a wake with nothing to read waits on. False
// when the connection is to close: the client closed it, it idled past the limit, or it was
// closed to make room.
asio::awaitable<bool> nextRequestBegins(std::shared_ptr<Connection> connection, Shared& shared,
                                        beast::flat_buffer& buffer) {
  IdleMark mark(shared, connection);
  connection->stream.expires_after(shared.limits.idleTime);
  auto [error, got] = co_await connection->stream.async_read_some(buffer.prepare(4096), asio::as_tuple(asio::use_awaitable));
  if (error) co_return false;
  buffer.commit(got);
  co_return true;
}

std::chrono::milliseconds bodyDeadline(const ServerLimits& limits, boost::optional<std::uint64_t> announced) {
  constexpr std::uint64_t mebibyte = 1024 * 1024;
  // Past the limit the body is dropped as fast as it comes; a body without a length may be up
  // to the limit.
  const std::uint64_t bytes = std::min<std::uint64_t>(announced.value_or(limits.bodyBytes), limits.bodyBytes);
  return limits.bodyTime + limits.bodyTimePerMiB * static_cast<long>((bytes + mebibyte - 1) / mebibyte);
}

// Sends a reply piece by piece; a client that takes no byte for `progressTime` loses it, so a
// reply nobody reads does not hold its memory for as long as the connection stays.
asio::awaitable<void> send(beast::tcp_stream& stream, Response response, bool headOnly,
                           std::chrono::milliseconds progressTime) {
  http::response_serializer<Response::body_type> serializer{response};
  if (headOnly) serializer.split(true);
  while (headOnly ? !serializer.is_header_done() : !serializer.is_done()) {
    stream.expires_after(progressTime);
    co_await http::async_write_some(stream, serializer, asio::use_awaitable);
  }
  stream.expires_never();
}

// Reads the body under one deadline for the whole of it, on the bare socket (no timer armed for
// each piece), into a buffer of at least readChunk bytes, given back once the body is in. With a
// stream, each piece read is offered to it as soon as it is in the body.
asio::awaitable<void> readBody(std::shared_ptr<Connection> connection, beast::flat_buffer& buffer,
                               RequestParser& parser, std::chrono::milliseconds deadline, BodyStream* stream) {
  constexpr std::size_t readChunk = 256 * 1024;
  tcp::socket& socket = connection->stream.socket();
  asio::steady_timer timer(socket.get_executor(), deadline);
  timer.async_wait([connection](boost::system::error_code error) {
    boost::system::error_code ignored;
    if (!error) connection->stream.socket().cancel(ignored);
  });
  buffer.reserve(readChunk);
  boost::system::error_code error;
  if (!stream) {
    std::tie(error, std::ignore) = co_await http::async_read(socket, buffer, parser, asio::as_tuple(asio::use_awaitable));
  } else {
    const std::string& body = parser.get().body().data;
    for (;;) {
      if (buffer.size() > 0) {
        buffer.consume(parser.put(buffer.data(), error));
        if (error) break;
        stream->offer(body.data(), body.size());
      }
      if (parser.is_done()) break;
      std::size_t got = 0;
      std::tie(error, got) = co_await socket.async_read_some(buffer.prepare(readChunk), asio::as_tuple(asio::use_awaitable));
      if (error == asio::error::eof) error = http::error::partial_message;
      if (error) break;
      buffer.commit(got);
    }
  }
  timer.cancel();
  buffer.shrink_to_fit();
  if (error == asio::error::operation_aborted) throw boost::system::system_error(beast::error::timeout);
  if (error) throw boost::system::system_error(error);
}

// The stream of the body about to be read, where its route takes it while it arrives: a body of a
// known length from the streaming size on, that the route keeps whole.
std::shared_ptr<BodyStream> streamFor(const Admission& admission, const RequestParser& parser, const ServerLimits& limits) {
  if (!admission.stream || admission.lane == Lane::Io || !admission.keepsBody || parser.chunked()) return nullptr;
  const boost::optional<std::uint64_t> length = parser.content_length();
  if (!length || *length < limits.streamBodyBytes || *length > limits.bodyBytes) return nullptr;
  return admission.stream();
}

// After a refusal: ends the sending side, then drops what the client still sends for a moment,
// so that the refusal is read before the connection closes.
asio::awaitable<void> closeAfterRefusal(beast::tcp_stream& stream) {
  boost::system::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.expires_after(std::chrono::seconds(1));
  char dropped[4096];
  for (;;) {
    auto [error, got] = co_await stream.async_read_some(asio::buffer(dropped), asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
  }
}

// The route's reply; a route that throws is answered with the failure reply, never left unanswered.
Reply respondSafely(const FrontDoor& door, const Admission& admission, const Request& request) {
  try {
    return door.respond(admission, request);
  } catch (...) {
    return failedRouteReply();
  }
}

// Hands `work` to a pool's thread; throws, as a pool that can't start a thread does, when the
// failure seam says so.
template <class Work>
void handTo(LazyPool& pool, Work work) {
  if (platform::failsNow(platform::FailurePoint::threadStart))
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  asio::post(pool.executor(), std::move(work));  // the pool's first work starts its threads
}

// The route's reply made on `pool`, handed back to the session's own strand: the pool's thread is
// free for the next route as soon as this one returns. A body's stream is finished there first.
asio::awaitable<Reply> respondIn(LazyPool& pool, std::shared_ptr<Shared> shared, Admission admission, Request request) {
  auto start = [&pool, shared, admission = std::move(admission)](auto handler, Request request) {
    auto home = asio::get_associated_executor(handler);
    auto answered = std::make_shared<decltype(handler)>(std::move(handler));
    auto reply = [home, answered](Reply reply) {
      asio::post(home, [answered, reply = std::move(reply)]() mutable { std::move(*answered)(std::move(reply)); });
    };
    auto held = std::make_shared<Request>(std::move(request));
    try {
      handTo(pool, [shared, reply, admission, held] {
        if (held->stream) held->stream->finish();
        reply(respondSafely(shared->door, admission, *held));
      });
    } catch (...) {
      // No thread to be had: the failure reply, never a dropped connection. A body's stream may
      // still be taking a piece of the body, which it keeps for as long as it needs it.
      if (held->stream) held->stream->abandon(std::move(held->body));
      reply(failedRouteReply());
    }
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Reply)>(start, asio::use_awaitable,
                                                                                     std::move(request));
}

// The route's reply, made on its lane; the session resumes on its own strand.
asio::awaitable<Reply> respondOn(Admission admission, std::shared_ptr<Shared> shared, Request request) {
  switch (admission.lane) {
    case Lane::Workers:
      co_return co_await respondIn(shared->workers, shared, std::move(admission), std::move(request));
    case Lane::Exports: {
      // An export waiting its turn is as busy as the one running: the idle watch must not end the
      // process between two of them, with the second one's reply still owed.
      BusyHold waiting;
      co_return co_await respondIn(shared->exportLane, shared, std::move(admission), std::move(request));
    }
    case Lane::Io:
      break;
  }
  co_return respondSafely(shared->door, admission, request);
}

// Sets going what a reply asked for once it was sent: a timer on the connection's strand, which
// outlives the connection; nothing waits for it.
void startAfter(const beast::tcp_stream::executor_type& executor, AfterReply after) {
  if (!after.action) return;
  auto timer = std::make_shared<asio::steady_timer>(executor, after.delay);
  timer->async_wait([timer, action = std::move(after.action)](boost::system::error_code error) {
    if (!error) action();
  });
}

asio::awaitable<void> exchanges(std::shared_ptr<Connection> connection, std::shared_ptr<Shared> shared) {
  beast::tcp_stream& stream = connection->stream;
  const ServerLimits& limits = shared->limits;
  beast::flat_buffer buffer;
  for (bool first = true;; first = false) {
    // The header clock starts with the connection for its first request, and with the first
    // byte of each later one; an idle keep-alive connection falls under the idle limit instead.
    if (!first && buffer.size() == 0 && !co_await nextRequestBegins(connection, *shared, buffer)) co_return;
    RequestParser parser;
    limitParser(parser, limits.headerBytes);
    stream.expires_after(limits.headerTime);
    co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);
    stream.expires_never();

    const unsigned version = parser.get().version();
    const bool headOnly = parser.get().method() == http::verb::head;
    Admission admission = shared->door.admit(requestHead(parser.get()));
    if (admission.refusal) {
      co_await send(stream, toResponse(std::move(*admission.refusal), version, false), headOnly,
                    limits.sendProgressTime);
      co_await closeAfterRefusal(stream);
      co_return;
    }
    admitBody(parser, admission, limits.bodyBytes);
    const std::chrono::milliseconds bodyTime = bodyDeadline(limits, parser.content_length());
    if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      http::response<http::empty_body> proceed{http::status::continue_, version};
      stream.expires_after(bodyTime);
      co_await http::async_write(stream, proceed, asio::use_awaitable);
      stream.expires_never();
    }
    std::shared_ptr<BodyStream> bodyStream;
    if (!parser.is_done()) {
      bodyStream = streamFor(admission, parser, limits);
      std::exception_ptr broken;
      try {
        co_await readBody(connection, buffer, parser, bodyTime, bodyStream.get());
      } catch (...) {
        broken = std::current_exception();
      }
      if (broken) {
        // What the stream has taken is dropped, on the pool; it keeps the body's buffer meanwhile.
        if (bodyStream) bodyStream->abandon(std::move(parser.get().body().data));
        std::rethrow_exception(broken);
      }
    }

    const bool keepAlive = parser.get().keep_alive();
    Request request = takeRequest(parser.get());
    request.stream = std::move(bodyStream);
    Reply reply = co_await respondOn(std::move(admission), shared, std::move(request));
    AfterReply after = std::move(reply.after);
    std::exception_ptr unsent;
    try {
      co_await send(stream, toResponse(std::move(reply), version, keepAlive), headOnly, limits.sendProgressTime);
    } catch (...) {
      unsent = std::current_exception();  // what the reply asked for follows all the same
    }
    startAfter(stream.get_executor(), std::move(after));
    if (unsent) std::rethrow_exception(unsent);
    if (!keepAlive) co_return;
  }
}

asio::awaitable<void> session(std::shared_ptr<Connection> connection, std::shared_ptr<Shared> shared) {
  try {
    co_await exchanges(connection, shared);
  } catch (const std::exception&) {
    // Timeouts, resets and malformed requests end the connection.
  }
  beast::error_code ec;
  connection->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  connection->stream.socket().close(ec);
  std::lock_guard<std::mutex> hold(shared->connectionsLock);
  --shared->open;
}

// Starts the session of an accepted connection on its strand, before anything else has the socket.
// Only our own account is served: another's connection, or one whose account cannot be told, closes
// before a byte is read, and is neither activity nor counted.
void letIn(tcp::socket socket, bool ownAccount, std::shared_ptr<Shared> shared) {
  boost::system::error_code ec;
  if (!ownAccount || !makeRoom(*shared)) {
    socket.close(ec);
    return;
  }
  socket.set_option(tcp::no_delay(true), ec);
  auto connection = std::make_shared<Connection>(std::move(socket));
  asio::co_spawn(connection->stream.get_executor(), session(connection, shared), asio::detached);
}

asio::awaitable<void> acceptLoop(Listener& listener, std::shared_ptr<Shared> shared) {
  for (;;) {
    tcp::socket socket(asio::make_strand(listener.io));  // each connection on a strand of its own
    auto [error] = co_await listener.acceptor.async_accept(socket, asio::as_tuple(asio::use_awaitable));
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
    // Socket diagnostics answer at once, on this thread. Where only the text tables can tell, which
    // takes milliseconds, the lookup runs on a worker and the next connection is accepted meanwhile.
    const auto handle = static_cast<std::uintptr_t>(socket.native_handle());
    if (const std::optional<bool> own = platform::peerIsOwnAccountAtOnce(handle)) {
      letIn(std::move(socket), *own, shared);
      continue;
    }
    asio::post(shared->accountChecks.executor(), [socket = std::move(socket), shared, handle]() mutable {
      const bool own = platform::peerIsOwnAccount(handle);
      letIn(std::move(socket), own, shared);
    });
  }
}

}  // namespace

void serve(std::shared_ptr<Listener> listener, FrontDoor door, ServerLimits limits) {
  platform::giveLargeBlocksBack();
  auto shared = std::make_shared<Shared>(limits);
  shared->door = std::move(door);
  asio::co_spawn(listener->io, acceptLoop(*listener, shared), [l = listener.get()](std::exception_ptr) { l->io.stop(); });
  // A save's check and backup run beside it on the worker pool.
  setSideThreads([pool = &shared->workers](std::function<void()> task) { handTo(*pool, std::move(task)); });
  // One I/O thread for each processor the process may run on, up to limits.ioThreads.
  const unsigned ioThreads = std::clamp(platform::usableCpus(), 1u, limits.ioThreads);
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < ioThreads; ++i) threads.emplace_back([&] { listener->io.run(); });
  listener->io.run();
  for (auto& t : threads) t.join();
  setSideThreads(nullptr);
  shared->workers.join();
  shared->exportLane.join();
  shared->accountChecks.join();
}

}  // namespace tolvik
