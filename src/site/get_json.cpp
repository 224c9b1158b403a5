#include "site/get_json.h"

#include "common/curl.h"

namespace site {
namespace {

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

}  // namespace

tolvik::Result<std::string> getBody(const std::string& address) {
  tolvik::curl::Easy easy;
  if (!easy) return tolvik::Failure{"no HTTP client"};
  easy.addHeader("Cache-Control: no-cache");
  if (!easy.headers) return tolvik::Failure{"no HTTP client"};

  Download download;
  easy.set(CURLOPT_URL, address.c_str());
  easy.set(CURLOPT_PROTOCOLS_STR, "http,https");
  easy.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  easy.set(CURLOPT_FOLLOWLOCATION, 1L);
  easy.set(CURLOPT_MAXREDIRS, 10L);
  easy.set(CURLOPT_TIMEOUT_MS, fetchTimeLimitMs);  // the whole exchange, redirects included
  easy.set(CURLOPT_NOSIGNAL, 1L);                  // routes run on many threads
  easy.set(CURLOPT_HTTPHEADER, easy.headers);
  easy.set(CURLOPT_WRITEFUNCTION, &collect);
  easy.set(CURLOPT_WRITEDATA, &download);

  const CURLcode code = easy.api->easy_perform(easy.handle);
  if (download.tooLong) return tolvik::Failure{"the site's document is longer than 1 MiB"};
  if (code != CURLE_OK) return tolvik::Failure{easy.api->easy_strerror(code)};
  long status = 0;
  easy.api->easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return tolvik::Failure{"the site answered with status " + std::to_string(status)};
  return std::move(download.body);
}

}  // namespace site
