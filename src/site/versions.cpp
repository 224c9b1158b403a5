#include "site/versions.h"

#include <cstdint>

namespace site {
namespace {

// The number of the component at `index`: its leading ASCII digits, saturating at the largest
// 64-bit value.
uint64_t componentNumber(std::string_view version, int index) {
  for (int i = 0; i < index; ++i) {
    const auto dot = version.find('.');
    if (dot == std::string_view::npos) return 0;
    version.remove_prefix(dot + 1);
  }
  uint64_t number = 0;
  for (char c : version) {
    if (c < '0' || c > '9') break;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (number > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    number = number * 10 + digit;
  }
  return number;
}

}  // namespace

bool newerThan(std::string_view a, std::string_view b) {
  for (int index = 0; index < 3; ++index) {
    const uint64_t left = componentNumber(a, index);
    const uint64_t right = componentNumber(b, index);
    if (left != right) return left > right;
  }
  return false;
}

}  // namespace site
