#include "shell/instance.h"

#include <curl/curl.h>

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
void loopbackOptions(CURL* curl, const std::string& url) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, exchangeLimitMs);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace

Probe running(const std::string& address) {
  Probe probe;
  CURL* curl = curl_easy_init();
  if (!curl) return probe;
  Capped body{{}, pageReadLimit};
  loopbackOptions(curl, "http://" + address + "/");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // No reply at all means nothing of ours is there; an error while reading the body only
  // shortens what was read.
  if (status == 0) return probe;

  const Patterns& p = patterns();
  std::string app;
  if (!RE2::PartialMatch(body.data, p.app, &app) || app != appID) return probe;
  probe.ours = true;
  RE2::PartialMatch(body.data, p.version, &probe.version);
  RE2::PartialMatch(body.data, p.token, &probe.token);
  return probe;
}

void askToQuit(const std::string& address, const std::string& token) {
  CURL* curl = curl_easy_init();
  if (!curl) return;
  loopbackOptions(curl, "http://" + address + "/api/quit");
  const std::string tokenHeader = "X-Token: " + token;
  curl_slist* headers = curl_slist_append(nullptr, tokenHeader.c_str());
  headers = curl_slist_append(headers, "Content-Type:");  // the body goes without a content type
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 2L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
}

}  // namespace tolvik
