#include "support/outside_programs.h"

namespace testing_support {

// The outside readers are Linux programs; the tests that need them skip.
std::string systemProgram(const std::string&) { return {}; }

CommandResult run(const std::string&, const std::vector<std::string>&) { return {}; }

}  // namespace testing_support
