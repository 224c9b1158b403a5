/*
 * Sends one HTTP request over a new connection and waits for the whole reply. The URL is split by
 * hand, then connecting, writing and reading run one after another, each finished before the next
 * begins. A failure in any of them returns the reply as it began, with status 0, so callers need
 * no exception handling for network errors.
 */
#include "support/http_client.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace testing_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

HttpReply send(const HttpRequest& request) {
  HttpReply reply;
  // "http://host:port/target"
  const std::string url = request.url;
  const std::size_t hostAt = url.find("://");
  if (hostAt == std::string::npos) return reply;
  const std::size_t targetAt = url.find('/', hostAt + 3);
  const std::string host = url.substr(hostAt + 3, targetAt == std::string::npos ? std::string::npos : targetAt - hostAt - 3);
  const std::string target = targetAt == std::string::npos ? "/" : url.substr(targetAt);
  const std::size_t colon = host.rfind(':');
  const std::string name = colon == std::string::npos ? host : host.substr(0, colon);
  const std::string port = colon == std::string::npos ? "80" : host.substr(colon + 1);

  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code ec;
  asio::ip::tcp::resolver resolver(io);
  auto endpoints = resolver.resolve(name, port, ec);
  if (ec) return reply;
  // The stream's time limit holds only asynchronous steps: each one is run to its end here.
  stream.expires_after(std::chrono::milliseconds(request.timeoutMs));
  // Starts one asynchronous step and runs the context until it has no work left. The restart is
  // needed because a finished run leaves the context stopped. The limit is set once, so all the
  // steps share it.
  auto finish = [&io, &ec](auto start) {
    bool done = false;
    start([&](beast::error_code error, auto&&...) {
      ec = error;
      done = true;
    });
    io.restart();
    io.run();
    if (!done) ec = asio::error::timed_out;
  };
  finish([&](auto handler) { stream.async_connect(endpoints, handler); });
  if (ec) return reply;

  http::request<http::string_body> message{http::string_to_verb(request.method), target, 11};
  // A method Beast does not know is sent by its text.
  if (message.method() == http::verb::unknown) message.method_string(request.method);
  message.set(http::field::host, host);
  // As with curl: a header given replaces the client's own of that name, "Name:" with nothing after
  // it removes it, and "Name;" sends it empty.
  for (const auto& header : request.headers) {
    const std::size_t split = header.find_first_of(":;");
    if (split == std::string::npos) continue;
    const std::string name = header.substr(0, split);
    std::string value = header.substr(split + 1);
    value.erase(0, value.find_first_not_of(' '));
    // Only the colon form removes a header; "Name;" falls through and is inserted empty.
    if (header[split] == ':' && value.empty()) {
      message.erase(name);
    } else if (beast::iequals(name, "host")) {
      message.set(http::field::host, value);
    } else {
      // Inserting keeps earlier fields of the same name, so a header can be sent repeatedly.
      message.insert(name, value);
    }
  }
  message.body() = request.body;
  // Adds the body's length. A POST or PUT without a body thus states a length of 0.
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") message.prepare_payload();
  finish([&](auto handler) { http::async_write(stream, message, handler); });
  if (ec) return reply;

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // A reply to HEAD may announce a length but has no body, so the parser must not wait for one.
  if (request.method == "HEAD") parser.skip(true);
  finish([&](auto handler) { http::async_read(stream, buffer, parser, handler); });
  if (ec) return reply;
  const auto& response = parser.get();
  reply.status = response.result_int();
  for (const auto& field : response) {
    std::string key(field.name_string());
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    // When a header is repeated, the last value stays.
    reply.headers[key] = std::string(field.value());
  }
  reply.body = response.body();
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  return reply;
}

}  // namespace testing_support
