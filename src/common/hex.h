#pragma once
#include <string>
#include <string_view>

namespace tolvik {

// Each byte as two lower-case hexadecimal digits, high half first.
inline std::string lowerHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

}  // namespace tolvik
