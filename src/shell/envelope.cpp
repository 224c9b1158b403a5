// The reply forms shared by every route, and what routes read of a request.
#include <boost/url/parse_query.hpp>
#include <boost/url/src.hpp>  // Boost.URL built into this file: the library is header-only here

#include "json/json.h"
#include "shell/route.h"

namespace tolvik {

std::string Request::header(std::string_view name) const {
  const auto it = headers.find(std::string(name));
  return it == headers.end() ? std::string() : it->second;
}

std::string Request::queryValue(std::string_view key) const {
  auto params = boost::urls::parse_query(query);
  if (!params) return {};
  boost::urls::encoding_opts plusIsSpace;
  plusIsSpace.space_as_plus = true;
  for (const auto& param : *params)
    if (param.key.decode(plusIsSpace) == key) return param.has_value ? param.value.decode(plusIsSpace) : std::string();
  return {};
}

Reply pageReply(std::string html) {
  return {200,
          {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}, {"X-Frame-Options", "DENY"}},
          std::move(html)};
}

Reply pageReply(std::string_view before, std::string middle, std::string_view after) {
  Reply reply = pageReply(std::move(middle));
  reply.bodyBefore = before;
  reply.bodyAfter = after;
  return reply;
}

std::string Reply::wholeBody() const {
  std::string whole;
  whole.reserve(bodyBefore.size() + body.size() + bodyAfter.size());
  return whole.append(bodyBefore).append(body).append(bodyAfter);
}

Reply plainReply(int status, std::string_view message) {
  return {status,
          {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}},
          std::string(message) + "\n"};
}

namespace {

// A built-in text or image, sent as it stands (without a copy), kept by the browser for `cache`.
Reply builtInReply(std::string_view bytes, std::string type, std::string cache) {
  Reply reply{200,
              {{"Content-Type", std::move(type)}, {"Cache-Control", std::move(cache)}, {"X-Content-Type-Options", "nosniff"}},
              {}};
  reply.bodyBefore = bytes;
  return reply;
}

}  // namespace

Reply pngReply(std::string_view png) { return builtInReply(png, "image/png", "max-age=86400"); }

Reply scriptReply(std::string_view script) {
  return builtInReply(script, "text/javascript; charset=utf-8", "max-age=31536000, immutable");
}

Reply emptyReply(int status) { return {status, {}, {}}; }

Outcome pathOutcome(std::string_view path) {
  json::Writer out;
  out.beginObject().key("path").string(path).endObject();
  return Outcome::value(out.take());
}

}  // namespace tolvik
