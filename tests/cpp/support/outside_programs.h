#pragma once
// The outside programs some tests judge their output with (python3, LibreOffice, poppler), where
// the system has them, and fresh temporary folders.
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A program found in the system's standard program folders, or empty (always empty where the
// outside readers can't run, as on Windows).
std::string systemProgram(const std::string& name);

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs `program` with `args` (no shell), its output captured.
CommandResult run(const std::string& program, const std::vector<std::string>& args);

// A new empty folder under the system's temporary folder, its name `prefix` and up to six random
// digits: short, since a long path breaks Chromium's socket path.
std::filesystem::path freshTempDir(const std::string& prefix);

}  // namespace testing_support
