#pragma once
// The exchange with the maker's site runs in a short-lived child process of the program's own,
// started with a private argument; its answer comes back on a pipe. The server itself so never
// loads the HTTP client (on Linux libcurl and the thirty-odd libraries it brings, which would stay
// mapped for as long as the program runs).
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

namespace site {

// The whole exchange with the site, redirects included, may take this long.
inline constexpr long fetchTimeLimitMs = 8000;
// The most of a document that is read; a longer one fails.
inline constexpr std::size_t maxDocumentBytes = 1048576;
// The child may take this much longer than its exchange, to start and to end.
inline constexpr std::chrono::milliseconds childStartMargin{2000};

// The private first argument of the child; then the time limit in milliseconds and the address.
inline constexpr std::string_view fetchChildArgument = "--site-fetch";

// The program that runs the exchange, and its limits.
struct Fetcher {
  std::string program;                // the full path of a build of this program
  std::vector<std::string> leadArgs;  // before the time limit and the address
  long timeLimitMs = fetchTimeLimitMs;
  std::size_t maxBytes = maxDocumentBytes;
  std::chrono::milliseconds startMargin = childStartMargin;
};

// This program itself, with the private argument.
Fetcher programFetcher();

// GETs `address` in a child of `fetcher` and gives the body of a 200 reply, or why it could not
// be had: the site's failure as the child tells it, or the child's own (it could not start, it
// was killed at its limit, it said more than a document may hold, its answer was unreadable).
tolvik::Result<std::string> fetchInChild(const Fetcher& fetcher, const std::string& address);

// The child's side: does the exchange and writes its answer for the parent. Gives the exit code.
int runFetchChild(std::string_view timeLimitMs, std::string_view address);

}  // namespace site
