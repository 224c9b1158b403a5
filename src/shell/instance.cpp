#include "shell/instance.h"

#include "common/curl.h"
#include "common/hex.h"
#include "common/identity.h"
#include "common/patterns.h"
#include "platform/random.h"

namespace tolvik {

std::string newToken() { return lowerHex(platform::randomBytes(24)); }

namespace {

constexpr long exchangeLimitMs = 3000;
constexpr std::size_t pageReadLimit = 8 * 1024 * 1024;

struct Capped {
  std::string data;
  std::size_t limit;
};

size_t collect(char* ptr, size_t size, size_t count, void* user) {
  auto* out = static_cast<Capped*>(user);
  const std::size_t n = size * count;
  const std::size_t room = out->limit - out->data.size();
  if (n > room) {
    out->data.append(ptr, room);
    return 0;  // stops the transfer: what was read is enough
  }
  out->data.append(ptr, n);
  return n;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Settings shared by both requests: our own loopback address, so never through a proxy.
void loopbackOptions(curl::Easy& easy, const std::string& url) {
  easy.set(CURLOPT_URL, url.c_str());
  easy.set(CURLOPT_TIMEOUT_MS, exchangeLimitMs);
  easy.set(CURLOPT_NOPROXY, "*");
  easy.set(CURLOPT_NOSIGNAL, 1L);
}

}  // namespace

Probe running(const std::string& address) {
  Probe probe;
  curl::Easy easy;
  if (!easy) return probe;
  Capped body{{}, pageReadLimit};
  loopbackOptions(easy, "http://" + address + "/");
  easy.set(CURLOPT_WRITEFUNCTION, collect);
  easy.set(CURLOPT_WRITEDATA, &body);
  easy.api->easy_perform(easy.handle);
  long status = 0;
  easy.api->easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &status);
  // No reply at all means nothing of ours is there; an error while reading the body only
  // shortens what was read.
  if (status == 0) return probe;

  const Patterns& p = patterns();
  if (firstGroup(p.app, body.data) != appID) return probe;
  probe.ours = true;
  probe.version = firstGroup(p.version, body.data).value_or("");
  probe.token = firstGroup(p.token, body.data).value_or("");
  return probe;
}

void askToQuit(const std::string& address, const std::string& token) {
  curl::Easy easy;
  if (!easy) return;
  loopbackOptions(easy, "http://" + address + "/api/quit");
  const std::string tokenHeader = "X-Token: " + token;
  easy.addHeader(tokenHeader.c_str());
  easy.addHeader("Content-Type:");  // the body goes without a content type
  easy.addHeader("Expect:");
  easy.set(CURLOPT_HTTPHEADER, easy.headers);
  easy.set(CURLOPT_POSTFIELDS, "{}");
  easy.set(CURLOPT_POSTFIELDSIZE, 2L);
  easy.set(CURLOPT_WRITEFUNCTION, discard);
  easy.api->easy_perform(easy.handle);
}

}  // namespace tolvik
