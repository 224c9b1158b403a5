#pragma once
// The system's cryptographic random source.
#include <cstddef>
#include <string>

namespace platform {

// `count` random bytes; the process ends if the source fails, since no token could be trusted.
std::string randomBytes(std::size_t count);

}  // namespace platform
