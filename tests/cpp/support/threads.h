#pragma once
// How many threads this process has now.
#include <cstddef>

namespace testing_support {

std::size_t threadsInProcess();

}  // namespace testing_support
