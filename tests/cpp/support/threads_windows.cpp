/*
 * Counts this process's threads in a snapshot of the whole system's, as a thread snapshot is not
 * limited to one process. A failed snapshot gives 0.
 */
#include <windows.h>
#include <tlhelp32.h>

#include "support/threads.h"

namespace testing_support {

std::size_t threadsInProcess() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = ::GetCurrentProcessId();
  std::size_t count = 0;
  THREADENTRY32 entry{};
  // Thread32First fails unless dwSize is set.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  ::CloseHandle(snapshot);
  return count;
}

}  // namespace testing_support
