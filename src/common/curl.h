#pragma once
// libcurl, loaded on first use. Most runs fetch nothing, and linking it with its thirty-odd
// dependencies would double the program's start-up time and resident memory.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace tolvik::curl {

struct Api {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The library's functions, initialised once; null when the library can't be loaded.
const Api* api();

// An easy handle and a header list that clean themselves up.
struct Easy {
  const Api* api = nullptr;
  CURL* handle = nullptr;
  curl_slist* headers = nullptr;

  Easy();
  ~Easy();
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  explicit operator bool() const { return handle != nullptr; }
  void addHeader(const char* line);

  template <class T>
  void set(CURLoption option, T value) {
    api->easy_setopt(handle, option, value);
  }
};

}  // namespace tolvik::curl
