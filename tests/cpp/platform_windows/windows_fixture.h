#pragma once
// Test support for the Windows platform tests: a fresh folder (its path in UTF-8 and UTF-16) and
// environment variables put back after each test.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/text_windows.h"
#include "support/environment.h"
#include "support/outside_programs.h"

namespace windows_test {

namespace fs = std::filesystem;
using platform::windows::narrow;
using platform::windows::wide;

// True when something stands at the UTF-16 path `path`, asked of the system itself.
inline bool existsWide(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string readWide(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string content(1 << 16, '\0');
  DWORD got = 0;
  ::ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &got, nullptr);
  ::CloseHandle(file);
  content.resize(got);
  return content;
}

inline void writeWide(const std::wstring& path, const std::string& content) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  ::CloseHandle(file);
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing_support::freshTempDir("w-");
    ASSERT_FALSE(root.empty());
    rootText = platform::utf8FromPath(root);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) testing_support::setEnv(name, *value);
      else testing_support::unsetEnv(name);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Sets (or, with nullopt, removes) an environment variable for this test only.
  void setEnv(const std::string& name, const std::optional<std::string>& value) {
    saved_.emplace_back(name, testing_support::getEnv(name));
    if (value) testing_support::setEnv(name, *value);
    else testing_support::unsetEnv(name);
  }
  // A path under the test's folder, in UTF-8, and the same in UTF-16.
  std::string under(const std::string& rest) const { return rootText + "\\" + rest; }
  std::wstring underWide(const std::string& rest) const { return wide(under(rest)); }

  fs::path root;
  std::string rootText;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace windows_test
