#pragma once
// Setting the test process's own environment, on either system.
#include <optional>
#include <string>

namespace testing_support {

void setEnv(const std::string& name, const std::string& value);
void unsetEnv(const std::string& name);
std::optional<std::string> getEnv(const std::string& name);

}  // namespace testing_support
