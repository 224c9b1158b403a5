#pragma once
// Windows: helpers shared by the files of the platform layer.
#include <windows.h>

#include <string>
#include <vector>

namespace platform::windows {

// ---- folders (folders_windows.cpp) ----
std::string withoutTrailingSeparators(std::string path);
// A folder named by an environment variable, without trailing separators; empty when unset.
std::string envFolder(const wchar_t* name);

// ---- programs (processes_windows.cpp) ----
// Starts `program` with `args`, inheriting no handle (the server's sockets must not outlive us),
// its window shown as `show`, and does not wait for it; true when it started.
bool startDetached(const std::string& program, const std::vector<std::string>& args, WORD show);

// ---- handles ----
// Closes a handle when it goes out of scope; empty (null or INVALID_HANDLE_VALUE) closes nothing.
struct Handle {
  HANDLE value = nullptr;
  explicit Handle(HANDLE h = nullptr) : value(h) {}
  ~Handle() {
    if (ok()) ::CloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return value && value != INVALID_HANDLE_VALUE; }
};

// A system procedure looked up by name when first used, so that a run that never needs the
// library never loads it.
template <class F>
F systemProcedure(const wchar_t* library, const char* name) {
  HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace platform::windows
