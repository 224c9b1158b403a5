#pragma once
// Memory of large blocks given back to the system as soon as it is freed, so that what the replies
// of many megabytes held (a reply nobody reads, given up) does not stay counted against the
// program for as long as it runs.
#include <cstddef>

namespace platform {

// Called once, before serving: blocks of a megabyte and more are mapped each on its own and
// unmapped when freed.
void giveLargeBlocksBack();

// A block about to be filled (a request body of many megabytes): taken in large pages where the
// system offers them, so filling it costs a few page faults rather than thousands.
void preferLargePages(void* block, std::size_t bytes);

}  // namespace platform
