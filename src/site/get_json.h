#pragma once
// Reads one JSON document from the maker's site.
#include <string>

#include "common/outcome.h"
#include "json/json.h"
#include "site/fetch_child.h"

namespace site {

// GETs `address` with "Cache-Control: no-cache" (in a child of `fetcher`) and gives the body of a
// 200 reply, or the reason it could not be had (network, time limit, another status, a body over
// the limit, a child that failed).
tolvik::Result<std::string> getBody(const Fetcher& fetcher, const std::string& address);

// GETs `address` and reads the first JSON value of the reply into `target` (a record with
// `describe`, or json::Raw for the value's exact text).
template <class T>
tolvik::Status getJSON(const Fetcher& fetcher, const std::string& address, T& target) {
  auto body = getBody(fetcher, address);
  if (!body) return body.failure();
  if (!json::decodeValue(*body, target)) return tolvik::Failure{"the site's reply is not the expected JSON"};
  return std::nullopt;
}

}  // namespace site
