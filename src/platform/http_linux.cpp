// The site channel on Linux: libcurl, loaded on first use. Most runs fetch nothing, and linking
// it with its thirty-odd dependencies would double the program's start-up time and resident memory.
#include <dlfcn.h>

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/http.h"
#include "platform/posix_support.h"

namespace platform {
namespace {

struct CurlApi {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

CurlApi* load() {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static CurlApi api;
  CURLcode (*globalInit)(long) = nullptr;
  const bool all = bindSymbol(library, "curl_easy_init", api.easy_init) && bindSymbol(library, "curl_easy_setopt", api.easy_setopt) &&
                   bindSymbol(library, "curl_easy_perform", api.easy_perform) &&
                   bindSymbol(library, "curl_easy_getinfo", api.easy_getinfo) &&
                   bindSymbol(library, "curl_easy_cleanup", api.easy_cleanup) &&
                   bindSymbol(library, "curl_easy_strerror", api.easy_strerror) &&
                   bindSymbol(library, "curl_slist_append", api.slist_append) &&
                   bindSymbol(library, "curl_slist_free_all", api.slist_free_all) && bindSymbol(library, "curl_global_init", globalInit);
  if (!all || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &api;
}

// The library's functions, initialised once; null when the library can't be loaded.
const CurlApi* curlApi() {
  static const CurlApi* const loaded = load();
  return loaded;
}

// An easy handle and a header list that clean themselves up.
struct Easy {
  const CurlApi* api = curlApi();
  CURL* handle = api ? api->easy_init() : nullptr;
  curl_slist* headers = nullptr;

  Easy() = default;
  ~Easy() {
    if (!api) return;
    if (handle) api->easy_cleanup(handle);
    if (headers) api->slist_free_all(headers);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;

  template <class T>
  void set(CURLoption option, T value) {
    api->easy_setopt(handle, option, value);
  }
};

struct Download {
  std::string body;
  std::size_t maxBytes = 0;
  bool tooLong = false;
};

// Collects the body; returning less than was given makes libcurl stop the transfer.
size_t collect(char* data, size_t size, size_t count, void* userdata) {
  auto* download = static_cast<Download*>(userdata);
  const size_t bytes = size * count;
  if (bytes > download->maxBytes - download->body.size()) {
    download->tooLong = true;
    return 0;
  }
  download->body.append(data, bytes);
  return bytes;
}

}  // namespace

tolvik::Result<std::string> httpGet(const std::string& address, long timeLimitMs, std::size_t maxBytes) {
  Easy easy;
  if (!easy.handle) return tolvik::Failure{"no HTTP client"};
  easy.headers = easy.api->slist_append(nullptr, "Cache-Control: no-cache");
  if (!easy.headers) return tolvik::Failure{"no HTTP client"};

  Download download;
  download.maxBytes = maxBytes;
  easy.set(CURLOPT_URL, address.c_str());
  easy.set(CURLOPT_PROTOCOLS_STR, "http,https");
  easy.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  easy.set(CURLOPT_FOLLOWLOCATION, 1L);
  easy.set(CURLOPT_MAXREDIRS, 10L);
  easy.set(CURLOPT_TIMEOUT_MS, timeLimitMs);  // the whole exchange, redirects included
  easy.set(CURLOPT_NOSIGNAL, 1L);             // routes run on many threads
  easy.set(CURLOPT_HTTPHEADER, easy.headers);
  easy.set(CURLOPT_WRITEFUNCTION, &collect);
  easy.set(CURLOPT_WRITEDATA, &download);

  const CURLcode code = easy.api->easy_perform(easy.handle);
  if (download.tooLong) return tolvik::Failure{"the reply is longer than " + std::to_string(maxBytes) + " bytes"};
  if (code != CURLE_OK) return tolvik::Failure{easy.api->easy_strerror(code)};
  long status = 0;
  easy.api->easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return tolvik::Failure{"the site answered with status " + std::to_string(status)};
  return std::move(download.body);
}

}  // namespace platform
