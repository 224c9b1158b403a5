#pragma once
// Reads one JSON document from the maker's site.
#include <cstddef>
#include <string>

#include "common/outcome.h"
#include "json/json.h"

namespace site {

// The whole exchange with the site, redirects included, may take this long.
inline constexpr long fetchTimeLimitMs = 8000;
// The most of a document that is read; a longer one fails.
inline constexpr std::size_t maxDocumentBytes = 1048576;

// GETs `address` with "Cache-Control: no-cache" and gives the body of a 200 reply, or the reason
// it could not be had (network, the time limit `timeLimitMs`, another status, a body over the limit).
tolvik::Result<std::string> getBody(const std::string& address, long timeLimitMs = fetchTimeLimitMs);

// GETs `address` and reads the first JSON value of the reply into `target` (a record with
// `describe`, or json::Raw for the value's exact text).
template <class T>
tolvik::Status getJSON(const std::string& address, T& target) {
  auto body = getBody(address);
  if (!body) return body.failure();
  if (!json::decodeValue(*body, target)) return tolvik::Failure{"the site's reply is not the expected JSON"};
  return std::nullopt;
}

}  // namespace site
