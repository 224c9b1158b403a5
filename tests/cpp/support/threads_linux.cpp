/*
 * Counts the entries of /proc/self/task, where Linux keeps one directory per thread.
 */
#include <filesystem>

#include "support/threads.h"

namespace testing_support {

std::size_t threadsInProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

}  // namespace testing_support
