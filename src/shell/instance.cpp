#include "shell/instance.h"

#include "common/hex.h"
#include "common/identity.h"
#include "common/patterns.h"
#include "platform/random.h"
#include "shell/loopback_client.h"

namespace tolvik {

std::string newToken() { return lowerHex(platform::randomBytes(24)); }

namespace {

constexpr std::size_t pageReadLimit = 8 * 1024 * 1024;

}  // namespace

Probe running(const std::string& address, std::chrono::milliseconds limit) {
  Probe probe;
  // No reply at all means nothing of ours is there; the status is not looked at, and an error
  // while reading the body only shortens what was read.
  LoopbackRequest get;
  get.address = address;
  const LoopbackReply page = exchangeLoopback(get, limit, pageReadLimit);
  if (!page.answered) return probe;

  const Patterns& p = patterns();
  if (firstGroup(p.app, page.body) != appID) return probe;
  probe.ours = true;
  probe.version = firstGroup(p.version, page.body).value_or("");
  probe.token = firstGroup(p.token, page.body).value_or("");
  return probe;
}

void askToQuit(const std::string& address, const std::string& token, std::chrono::milliseconds limit) {
  LoopbackRequest quit;
  quit.method = "POST";
  quit.address = address;
  quit.target = "/api/quit";
  quit.headers = {{"X-Token", token}};
  quit.body = "{}";
  exchangeLoopback(quit, limit, 0);
}

}  // namespace tolvik
