#pragma once
// Print jobs: snapshots of what a window wants printed, kept in memory under random ids until a
// later job sweeps them out two hours on.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace documents {

using JobClock = std::chrono::steady_clock;

// Jobs older than this are removed when the next job is stored; one exactly this old stays.
inline constexpr std::chrono::seconds jobAgeLimit{7200};

struct Job {
  std::string data;                               // raw JSON text as the request held it; empty when absent
  std::optional<std::vector<std::string>> parts;  // absent when the request had none
  JobClock::time_point made;
};

// 20 lower-case hexadecimal digits from 10 random bytes.
std::string newID();

// Stores a job made now and gives its id; jobs past the age limit go first.
std::string addJob(std::string data, std::optional<std::vector<std::string>> parts);
// The same with the clock reading given (lets the sweep be tested on a clock of the test's own).
std::string addJobAt(std::string data, std::optional<std::vector<std::string>> parts, JobClock::time_point now);

// The job stored under `id`, or null. Reading neither ages nor removes it.
std::shared_ptr<const Job> getJob(std::string_view id);

}  // namespace documents
