#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace platform {

// glibc maps large blocks on their own, but once one is freed it raises that threshold and serves
// the next ones from its heaps, whose pages it keeps (malloc_trim did not give them back either);
// a fixed threshold keeps them apart.
void giveLargeBlocksBack() { ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024); }

}  // namespace platform

namespace platform {

void preferLargePages(void* block, std::size_t bytes) {
  constexpr std::uintptr_t largePage = 2 * 1024 * 1024;
  const auto begin = (reinterpret_cast<std::uintptr_t>(block) + largePage - 1) & ~(largePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(largePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace platform
