#pragma once
// Helpers shared by the Linux files of the platform layer.
#include <string>

namespace platform {

// A file:// URI with every byte outside the unreserved set and "/" percent-encoded; a relative
// path is made absolute first.
std::string fileUri(const std::string& path);

}  // namespace platform
