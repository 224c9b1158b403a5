/*
 * Fills a string from the system-preferred generator piece by piece, aborting on failure.
 */
#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

#include "platform/random.h"

namespace platform {

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    // The length parameter is a 32-bit ULONG, so each call asks for at most 1 MiB.
    ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(count - filled, 1u << 20));
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + filled), chunk,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      std::abort();
    filled += chunk;
  }
  return out;
}

}  // namespace platform
