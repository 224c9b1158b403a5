#pragma once
// Programs started and waited for, and this process's own file, rights and limits.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// ---- a program that is waited for (the headless PDF run) ----
struct RunResult {
  bool started = false;
  bool timedOut = false;  // the limit passed and the program was killed with all it started
};
// Runs `program` with `args` (each one argument, no shell), output discarded, and waits until it
// ends or `limit` passes; at the limit it kills the program's whole process group. `finished` is
// asked about twice a second while waiting; when it says true the program is ended the same way
// and the run counts as finished. `environment` ("NAME=value") is added to the program's
// environment, each replacing a variable of that name (Linux; none are given on Windows).
RunResult runAndWait(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds limit, const std::function<bool()>& finished = {},
                     const std::vector<std::string>& environment = {});

// Starts `program` with `args` (each one argument, no shell) as a program of its own that outlives
// this one, and returns at once; true when it started.
bool startProgram(const std::string& program, const std::vector<std::string>& args);

// ---- this process ----
// The running program's own file as an absolute path; empty when the system cannot say.
std::string selfPath();

// True when the process runs with the rights of the system's administrator.
bool runningAsAdmin();

// Raises the number of files the process may have open to the most the system allows it, and
// gives that number (0 when the system sets no such limit).
std::size_t raiseOpenFileLimit();

}  // namespace platform
