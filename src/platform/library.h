#pragma once
// Libraries loaded when first needed rather than at start.

namespace platform {

// The system's HTTP client library (libcurl), loaded once; null when it can't be had.
void* httpClientLibrary();
// The address of `name` in a loaded library, or null.
void* librarySymbol(void* library, const char* name);

}  // namespace platform
