#pragma once
// Standard base64 (RFC 4648: "+" and "/", padded with "="), decoded strictly: any character
// outside the alphabet, a length that is not a multiple of four, or misplaced padding is an error.
#include <optional>
#include <string>
#include <string_view>

namespace documents {

std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace documents
