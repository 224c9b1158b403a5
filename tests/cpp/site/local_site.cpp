/*
 * Runs a small HTTP server on a thread of its own, while the test's thread fetches from it and
 * reads what it received. Each accepted connection becomes a Session that reads one request,
 * records it, asks the handler for an answer and writes that answer whole or as an endless
 * trickle. The handler runs on the server's thread, so what it shares with a test needs
 * synchronising. The list of requests is shared by both threads and is touched only under its
 * mutex.
 */
#include "site/local_site.h"

#include <filesystem>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace sitetest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Nothing but its pending callbacks owns a Session: each captures a shared_ptr, and when one ends
// without starting another operation, the Session goes and its socket closes. It must therefore be
// made with make_shared before start() is called.
struct LocalSite::Session : std::enable_shared_from_this<Session> {
  // The parameter `socket` has been moved from by the time the timer is made, hence
  // `this->socket`.
  Session(LocalSite& site, tcp::socket socket) : site(site), socket(std::move(socket)), timer(this->socket.get_executor()) {}

  void start() {
    auto self = shared_from_this();
    http::async_read(socket, buffer, request, [self](beast::error_code error, std::size_t) {
      if (!error) self->answer();
    });
  }

  void answer() {
    SeenRequest seen;
    seen.target = std::string(request.target());
    for (const auto& field : request) {
      std::string name(field.name_string());
      // tolower needs a value in the range of unsigned char; a negative char would be undefined
      // behaviour.
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      seen.headers[name] = std::string(field.value());
    }
    // Recorded before the reply is written, so a client that has its reply can already find its
    // request in the list.
    site.record(seen);
    const SiteAnswer reply = site.handler_(seen.target);
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Answer\r\n";
    if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
    if (reply.mode == SiteAnswer::Mode::Trickle) {
      // At five bytes a second the promised 100000000 bytes would take over 200 days, so the
      // client has to give up first.
      out = head + "Content-Type: application/json\r\nContent-Length: 100000000\r\n\r\n{\"version\":\"";
      // async_write doesn't copy the bytes; `out` is a member so that they last until the write
      // ends.
      asio::async_write(socket, asio::buffer(out), [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (!error) self->trickle();
      });
      return;
    }
    out = head + "Content-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) +
          "\r\nConnection: close\r\n\r\n" + reply.body;
    asio::async_write(socket, asio::buffer(out), [self = shared_from_this()](beast::error_code error, std::size_t) {
      beast::error_code ignored;
      self->socket.shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  void trickle() {
    timer.expires_after(std::chrono::milliseconds(200));
    timer.async_wait([self = shared_from_this()](beast::error_code error) {
      if (error) return;
      asio::async_write(self->socket, asio::buffer("9", 1), [self](beast::error_code error, std::size_t) {
        if (!error) self->trickle();
      });
    });
  }

  LocalSite& site;
  tcp::socket socket;
  asio::steady_timer timer;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  std::string out;
};

LocalSite::LocalSite(Handler handler)
    : handler_(std::move(handler)), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  // Queued before the thread starts, because run() returns at once when it has no work.
  accept();
  thread_ = std::thread([this] { io_.run(); });
}

LocalSite::~LocalSite() {
  // stop() makes run() return even with a trickle under way; the join then ensures that no
  // callback uses the members while they are destroyed.
  io_.stop();
  thread_.join();
}

void LocalSite::accept() {
  acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (error) return;
    std::make_shared<Session>(*this, std::move(socket))->start();
    accept();
  });
}

void LocalSite::record(SeenRequest request) {
  std::lock_guard lock(requestsLock_);
  requests_.push_back(std::move(request));
}

std::string LocalSite::base() const {
  return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/";
}

int LocalSite::requestsFor(const std::string& target) const {
  std::lock_guard lock(requestsLock_);
  return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                        [&](const SeenRequest& r) { return r.target == target; }));
}

std::vector<SeenRequest> LocalSite::requests() const {
  std::lock_guard lock(requestsLock_);
  return requests_;
}

site::Fetcher builtFetcher() {
  site::Fetcher fetcher = site::programFetcher();
  const std::filesystem::path self(fetcher.program);
  // Keeps the folder and extension and swaps the name: /b/tests.exe gives /b/tolvik.exe, and
  // /b/tests gives /b/tolvik.
  fetcher.program = (self.parent_path() / ("tolvik" + self.extension().string())).string();
  return fetcher;
}

SiteAnswer ok(std::string body) { return SiteAnswer{200, std::move(body), {}, SiteAnswer::Mode::Whole}; }

SiteAnswer status(int code) { return SiteAnswer{code, "{\"error\":\"no\"}", {}, SiteAnswer::Mode::Whole}; }

}  // namespace sitetest
