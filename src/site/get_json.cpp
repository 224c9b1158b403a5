#include "site/get_json.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace site {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Download {
  std::string body;
  bool tooLong = false;
};

// Collects the body; returning less than was given makes libcurl stop the transfer.
size_t collect(char* data, size_t size, size_t count, void* userdata) {
  auto* download = static_cast<Download*>(userdata);
  const size_t bytes = size * count;
  if (bytes > maxDocumentBytes - download->body.size()) {
    download->tooLong = true;
    return 0;
  }
  download->body.append(data, bytes);
  return bytes;
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

tolvik::Result<std::string> getBody(const std::string& address) {
  initCurlOnce();
  EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return tolvik::Failure{"no HTTP client"};
  HeaderList headers(curl_slist_append(nullptr, "Cache-Control: no-cache"), &curl_slist_free_all);
  if (!headers) return tolvik::Failure{"no HTTP client"};

  Download download;
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, fetchTimeLimitMs);  // the whole exchange, redirects included
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);                  // routes run on many threads
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);

  const CURLcode code = curl_easy_perform(h);
  if (download.tooLong) return tolvik::Failure{"the site's document is longer than 1 MiB"};
  if (code != CURLE_OK) return tolvik::Failure{curl_easy_strerror(code)};
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return tolvik::Failure{"the site answered with status " + std::to_string(status)};
  return std::move(download.body);
}

}  // namespace site
