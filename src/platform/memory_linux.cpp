#include "platform/memory.h"

#include <malloc.h>

namespace platform {

// glibc maps large blocks on their own, but once one is freed it raises that threshold and serves
// the next ones from its heaps, whose pages it keeps (malloc_trim did not give them back either);
// a fixed threshold keeps them apart.
void giveLargeBlocksBack() { ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024); }

}  // namespace platform
