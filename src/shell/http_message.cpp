#include "shell/http_message.h"

#include "platform/memory.h"

#include <sstream>

namespace tolvik {

namespace beast = boost::beast;

void limitParser(RequestParser& parser, std::size_t headerBytes) {
  parser.body_limit(boost::none);  // CappedBody keeps what it may and drops the rest
  parser.header_limit(headerBytes);
}

Request requestHead(const http::request<CappedBody>& message) {
  Request request;
  request.method = std::string(message.method_string());
  const std::string_view target = message.target();
  const std::size_t q = target.find('?');
  // Without "?" q is npos, and substr(0, npos) takes the whole target. "/kit?job=7" gives path
  // "/kit" and query "job=7"; a second "?" stays in the query.
  request.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) request.query = std::string(target.substr(q + 1));
  for (const auto& field : message) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    request.headers.emplace(std::move(name), std::string(field.value()));  // the first value counts
  }
  return request;
}

void admitBody(RequestParser& parser, const Admission& admission, std::size_t bodyBytes) {
  auto& body = parser.get().body();
  body.limit = admission.keepsBody ? bodyBytes : 0;
  if (const auto length = parser.content_length()) {
    body.data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, body.limit)));
    platform::preferLargePages(body.data.data(), body.data.capacity());
  }
}

Request takeRequest(http::request<CappedBody>& message) {
  Request request = requestHead(message);
  request.body = std::move(message.body().data);
  // A body the route does not read is never too large for it.
  request.bodyTooLarge = message.body().tooLarge && message.body().limit > 0;
  return request;
}

Response toResponse(Reply reply, unsigned version, bool keepAlive) {
  Response response{static_cast<http::status>(reply.status), version};
  for (auto& [name, value] : reply.headers) response.set(name, value);
  response.body().before = reply.bodyBefore;
  response.body().text = std::move(reply.body);
  response.body().after = reply.bodyAfter;
  response.keep_alive(keepAlive);
  response.prepare_payload();
  return response;
}

namespace {

std::string bytesOf(const Response& response, bool headOnly) {
  std::ostringstream out;
  // A HEAD reply keeps the headers, Content-Length included, and leaves out the body they
  // describe.
  if (headOnly)
    out << response.base();
  else
    out << response;
  return out.str();
}

// Feeds `rest` to the parser; false when it stopped (bad bytes, or no more bytes to give).
bool feed(RequestParser& parser, std::string_view& rest) {
  if (rest.empty()) return false;
  beast::error_code ec;
  const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
  rest.remove_prefix(used);
  // Zero bytes used without an error also counts as stopped; otherwise the caller's loop could
  // spin on the same bytes.
  return !ec && used > 0;
}

}  // namespace

std::string answerBytes(const FrontDoor& door, std::string_view raw, std::size_t bodyBytes) {
  std::string out;
  std::string_view rest = raw;
  for (;;) {
    RequestParser parser;
    limitParser(parser, ServerLimits{}.headerBytes);
    if (!feed(parser, rest) || !parser.is_header_done()) return out;
    const unsigned version = parser.get().version();
    const bool headOnly = parser.get().method() == http::verb::head;
    Admission admission = door.admit(requestHead(parser.get()));
    if (admission.refusal) {
      out += bytesOf(toResponse(std::move(*admission.refusal), version, false), headOnly);
      return out;
    }
    admitBody(parser, admission, bodyBytes);
    parser.eager(true);
    while (!parser.is_done())
      if (!feed(parser, rest)) return out;
    const bool keepAlive = parser.get().keep_alive();
    Request request = takeRequest(parser.get());
    out += bytesOf(toResponse(door.respond(admission, request), version, keepAlive), headOnly);
    if (!keepAlive) return out;
  }
}

}  // namespace tolvik
