/*
 * Loads libcurl on first use; a failed load passes through symbol lookup as null.
 */
#include <dlfcn.h>

#include "platform/library.h"

namespace platform {

void* httpClientLibrary() {
  // The static keeps a failure too, so loading is never retried.
  static void* const library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  return library;
}

void* librarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

}  // namespace platform
