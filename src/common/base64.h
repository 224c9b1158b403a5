#pragma once
// Standard base64 (RFC 4648 alphabet, padded, no line breaks).
#include <optional>
#include <string>
#include <string_view>

namespace tolvik {

std::string base64Encode(std::string_view bytes);

}  // namespace tolvik
