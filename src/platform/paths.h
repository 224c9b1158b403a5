#pragma once
// The one way a path text (always UTF-8 in this program) becomes a file-system path and back. On
// Linux both are the same bytes; on Windows the path is UTF-16, and a path made straight from a
// std::string would read the bytes in the ANSI code page instead.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace platform
