// The process environment on Windows: the wide one, which the program reads, with UTF-8 texts.
#include <windows.h>

#include "platform/text_windows.h"
#include "support/environment.h"

namespace testing_support {

void setEnv(const std::string& name, const std::string& value) {
  ::SetEnvironmentVariableW(platform::windows::wide(name).c_str(), platform::windows::wide(value).c_str());
}
void unsetEnv(const std::string& name) { ::SetEnvironmentVariableW(platform::windows::wide(name).c_str(), nullptr); }
std::optional<std::string> getEnv(const std::string& name) {
  std::wstring wideName = platform::windows::wide(name);
  if (::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0) == 0) return std::nullopt;
  return platform::windows::envValue(wideName.c_str());
}

}  // namespace testing_support
