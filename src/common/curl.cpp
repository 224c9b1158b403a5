/*
 * Looks up libcurl's functions at run time and keeps them in one table that each Easy takes
 * through api(). Easy makes its handle from the table and frees handle and headers with it;
 * without the library its pointers stay null and it tests false.
 */
#include "common/curl.h"

#include "platform/library.h"

namespace tolvik::curl {

namespace {

template <class F>
bool bind(void* library, const char* name, F& target) {
  target = reinterpret_cast<F>(platform::librarySymbol(library, name));
  return target != nullptr;
}

Api* load() {
  void* library = platform::httpClientLibrary();
  if (!library) return nullptr;
  static Api api;
  CURLcode (*globalInit)(long) = nullptr;
  const bool all = bind(library, "curl_easy_init", api.easy_init) && bind(library, "curl_easy_setopt", api.easy_setopt) &&
                   bind(library, "curl_easy_perform", api.easy_perform) &&
                   bind(library, "curl_easy_getinfo", api.easy_getinfo) &&
                   bind(library, "curl_easy_cleanup", api.easy_cleanup) &&
                   bind(library, "curl_easy_strerror", api.easy_strerror) &&
                   bind(library, "curl_slist_append", api.slist_append) &&
                   bind(library, "curl_slist_free_all", api.slist_free_all) && bind(library, "curl_global_init", globalInit);
  // One missing symbol or a failed global initialisation gives up the whole table, so a table
  // handed out has no null function.
  if (!all || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &api;
}

}  // namespace

const Api* api() {
  // A failed load is kept as well: null stays until the process ends.
  static const Api* const loaded = load();
  return loaded;
}

Easy::Easy() : api(curl::api()) {
  if (api) handle = api->easy_init();
}

Easy::~Easy() {
  if (!api) return;
  if (handle) api->easy_cleanup(handle);
  if (headers) api->slist_free_all(headers);
}

void Easy::addHeader(const char* line) {
  if (curl_slist* list = api->slist_append(headers, line)) headers = list;
}

}  // namespace tolvik::curl
