#pragma once
// Helpers shared by the Linux files of the platform layer.
#include <dlfcn.h>

#include <string>

namespace platform {

// A file:// URI with every byte outside the unreserved set and "/" percent-encoded; a relative
// path is made absolute first.
std::string fileUri(const std::string& path);

// Looks up `name` in a library opened with dlopen; false when it has no such symbol.
template <class F>
bool bindSymbol(void* library, const char* name, F& target) {
  target = reinterpret_cast<F>(dlsym(library, name));
  return target != nullptr;
}

}  // namespace platform
