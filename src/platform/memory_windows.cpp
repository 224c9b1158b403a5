#include "platform/memory.h"

namespace platform {

// The process heap gives blocks this large back to the system as they are freed.
void giveLargeBlocksBack() {}

}  // namespace platform

namespace platform {

void preferLargePages(void*, std::size_t) {}

}  // namespace platform
