#pragma once
// Child processes and scratch folders for whole-process tests.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the temporary folder, removed with everything in it when destroyed.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

// Starts `program` with `args`, the current environment changed by `env` (an empty value removes
// the variable), standard output and error to /dev/null.
pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {});

// The exit code once the child has ended, or nothing if it is still running after `limit`.
std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds limit);

// Ends a child that is still running and reaps it.
void killChild(pid_t pid);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content, bool executable = false);

}  // namespace testing_support
