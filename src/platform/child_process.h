#pragma once
// A short-lived child process whose standard output is its answer. The site check runs in one, so
// the server itself never loads the HTTP client and what that library brings with it.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ChildAnswer {
  enum class End {
    exited,      // it ended by itself; see exitCode
    notStarted,  // the program could not be started
    timedOut,    // the limit passed; it was killed
    tooLong,     // it wrote more than allowed; it was killed
  };
  End end = End::notStarted;
  int exitCode = -1;   // when exited: its exit code; -1 when a signal ended it
  std::string output;  // what it wrote to its standard output, at most the allowed bytes
};

// Runs `program` with `args` (each one argument, no shell; the program's full path), its standard
// input and error on the null device and no other handle of ours inherited, and reads its standard
// output until it ends. At `limit`, or past `maxBytes` of output, it is killed with all it started.
ChildAnswer runChild(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds limit, std::size_t maxBytes);

// In such a child: writes `bytes` unchanged (binary on every system) to the standard output.
// False when they could not all be written.
bool writeToParent(std::string_view bytes);

}  // namespace platform
