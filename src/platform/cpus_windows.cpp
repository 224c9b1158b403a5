/*
 * Counts the set bits of the process's affinity mask: 0x0F gives 4.
 */
#include "platform/cpus.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace platform {

unsigned usableCpus() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  // Reached when the mask is unavailable or 0; hardware_concurrency may itself give 0.
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

}  // namespace platform
