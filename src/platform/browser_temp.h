#pragma once
// A temporary folder of the browser's own for one headless run. Chromium puts its singleton socket
// under the temporary folder, and a Unix socket's path holds at most 108 bytes: under a long
// TMPDIR every run failed. The folder is short, private (0700) and removed when the holder goes.
#include <string>
#include <vector>

namespace platform {

class BrowserTemp {
 public:
  BrowserTemp();  // makes the folder; none when it can't be made (the run then goes as before)
  ~BrowserTemp();
  BrowserTemp(const BrowserTemp&) = delete;
  BrowserTemp& operator=(const BrowserTemp&) = delete;
  // The environment entries that point the browser at the folder (none on Windows, whose
  // browser has no such limit).
  const std::vector<std::string>& environment() const { return environment_; }

 private:
  std::string folder_;
  std::vector<std::string> environment_;
};

}  // namespace platform
