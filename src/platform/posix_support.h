#pragma once
// Helpers shared by the Linux files of the platform layer.
#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// ---- the environment (folders_linux.cpp) ----
// The variable's value; empty when it is unset.
std::string envValue(const char* name);
std::string withoutTrailingSlashes(std::string path);

// ---- programs (processes_linux.cpp) ----
bool isExecutableFile(const std::string& path);
// Full path of `name` on PATH (only its absolute entries), or empty text.
std::string findProgram(const std::string& name);

// Starts a program that outlives us: in a session of its own, not waited for. It runs as a
// grandchild whose parent ends at once and is reaped there, so no zombie stays behind.
bool startDetached(const std::string& program, std::vector<std::string> args);

// startDetached, with the program watched for `watch` after it started: its parent (the middle
// process) stays that long and reports whether it ended meanwhile. Returns once it is known.
struct WatchedStart {
  bool started = false;
  bool endedEarly = false;  // it ended within the watch
  int exitCode = -1;        // then: its exit code, or -1 when a signal ended it
};
WatchedStart startWatched(const std::string& program, std::vector<std::string> args, std::chrono::milliseconds watch);

// The id of the desktop entry (example.tolvik.Tolvik.desktop without ".desktop"): the windows'
// class, the icon's name and the notifications' desktop-entry.
inline constexpr const char* desktopEntryId = "example.tolvik.Tolvik";

struct WaitedRun {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // when it ended by itself
};
// Runs a program in a process group of its own and waits for it (see runAndWait). Whatever
// way it ends, the whole group is killed afterwards, so nothing it started stays behind.
// `environment` as in runAndWait.
WaitedRun runWaited(const std::string& program, std::vector<std::string> args, std::chrono::milliseconds limit,
                    const std::function<bool()>& finished, const std::vector<std::string>& environment = {});

// ---- the desktop (desktop_linux.cpp) ----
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
