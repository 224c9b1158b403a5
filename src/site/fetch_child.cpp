/*
 * Runs one HTTP GET in a child process and carries the outcome back over a pipe. fetchInChild
 * starts the program with the time limit and address as its last arguments; runFetchChild, in the
 * child, does the request and writes a mark followed by the body or the failure reason. The parent
 * trusts the output only after a normal exit with code 0.
 */
#include "site/fetch_child.h"

#include <algorithm>
#include <charconv>

#include "platform/child_process.h"
#include "platform/http.h"
#include "platform/processes.h"

namespace site {
namespace {

// The answer on the pipe: one of these marks, then the body or the reason.
constexpr std::string_view bodyMark = "body\n";
constexpr std::string_view failedMark = "failed\n";
constexpr std::size_t longestReason = 4096;

}  // namespace

Fetcher programFetcher() {
  Fetcher fetcher;
  fetcher.program = platform::selfPath();
  fetcher.leadArgs = {std::string(fetchChildArgument)};
  return fetcher;
}

tolvik::Result<std::string> fetchInChild(const Fetcher& fetcher, const std::string& address) {
  std::vector<std::string> args = fetcher.leadArgs;
  args.push_back(std::to_string(fetcher.timeLimitMs));
  args.push_back(address);
  // With the defaults the parent waits 8000 + 2000 = 10000 ms, so the child's own limit runs out
  // first and its reason can still arrive.
  const auto limit = std::chrono::milliseconds(fetcher.timeLimitMs) + fetcher.startMargin;
  platform::ChildAnswer child =
      platform::runChild(fetcher.program, args, limit, bodyMark.size() + std::max(fetcher.maxBytes, longestReason));
  using End = platform::ChildAnswer::End;
  switch (child.end) {
    case End::notStarted:
      return tolvik::Failure{"the site check could not be started"};
    case End::timedOut:
      return tolvik::Failure{"the site check took longer than its limit"};
    case End::tooLong:
      return tolvik::Failure{"the reply is longer than " + std::to_string(fetcher.maxBytes) + " bytes"};
    case End::exited:
      break;
  }
  if (child.exitCode != 0) return tolvik::Failure{"the site check ended without an answer"};
  std::string_view said = child.output;
  if (said.starts_with(bodyMark)) {
    said.remove_prefix(bodyMark.size());
    // The pipe's cap leaves room for a long reason, so it can exceed a small maxBytes: with 100,
    // it is 5 + 4096 = 4101 bytes, and a 101-byte body is caught only here.
    if (said.size() > fetcher.maxBytes)
      return tolvik::Failure{"the reply is longer than " + std::to_string(fetcher.maxBytes) + " bytes"};
    return std::string(said);
  }
  if (said.starts_with(failedMark) && said.size() <= failedMark.size() + longestReason)
    return tolvik::Failure{std::string(said.substr(failedMark.size()))};
  return tolvik::Failure{"the site check's answer is unreadable"};
}

int runFetchChild(std::string_view timeLimitMs, std::string_view address) {
  long limit = 0;
  const auto [end, error] = std::from_chars(timeLimitMs.data(), timeLimitMs.data() + timeLimitMs.size(), limit);
  // The whole text must be a positive number: "8000" passes, while "8000x", "0" and an empty text
  // give 2.
  if (error != std::errc() || end != timeLimitMs.data() + timeLimitMs.size() || limit <= 0) return 2;
  const auto body = platform::httpGet(std::string(address), limit, maxDocumentBytes);
  std::string answer;
  if (body) {
    answer.reserve(bodyMark.size() + body->size());
    answer.append(bodyMark).append(*body);
  } else {
    answer.append(failedMark).append(body.failure().message.substr(0, longestReason));
  }
  return platform::writeToParent(answer) ? 0 : 1;
}

}  // namespace site
