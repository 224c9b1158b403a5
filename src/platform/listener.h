#pragma once
// The loopback listener's socket options.
#include <cstdint>

#include "common/outcome.h"

namespace platform {

// Sets the options of a listening socket (the system's handle) before it is bound, such that the
// bind fails while another socket listens on the same address and port (the single-instance check
// depends on it) and, where the system allows that safely, succeeds while old connections linger.
tolvik::Status prepareListener(std::uintptr_t socket);

}  // namespace platform
