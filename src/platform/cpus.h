#pragma once
// The processors this process may run on.

namespace platform {

// How many processors the process may run on (its affinity, not all the machine has); at least 1.
unsigned usableCpus();

}  // namespace platform
