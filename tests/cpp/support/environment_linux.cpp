/*
 * Changes and reads the environment through the C library, so programs started later with the
 * inherited environment see the changes too.
 */
#include <cstdlib>

#include "support/environment.h"

namespace testing_support {

// The final 1 replaces an existing value.
void setEnv(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }
std::optional<std::string> getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A variable set to nothing gives an empty string, not nullopt.
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace testing_support
