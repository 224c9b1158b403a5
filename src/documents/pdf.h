#pragma once
// PDF making: a headless run of the browser prints a page of our own server to a file.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace documents {

// The longest a browser run may take before it is killed with everything it started.
inline constexpr std::chrono::milliseconds pdfTimeLimit{std::chrono::seconds(120)};

// A file the browser leaves smaller than this counts as no PDF at all.
inline constexpr std::uintmax_t smallestPDF = 500;

// Prints the page at `address` into `target` through "<target>.part.pdf", renamed over `target`
// when the browser has left a file of at least smallestPDF bytes. Runs on the browser profile
// folder `profile` one at a time (empty: there is none of our own, and the export fails). Its failures carry the system's own texts (platform::pdfMessages). `limit` is the time limit of the browser run (tests pass a short one).
tolvik::Status printPDF(const std::string& address, const std::string& target, const std::string& profile,
                        std::chrono::milliseconds limit = pdfTimeLimit);

}  // namespace documents
