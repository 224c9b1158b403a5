#pragma once
// Runs of Unicode white space within UTF-8 text.
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvik {

// The space separators, the line and paragraph separators (Unicode category Z) and NEL (U+0085).
bool isUnicodeSpace(uint32_t codePoint);

// `text` with each run of such characters replaced by one ASCII space. Bytes that are not valid
// UTF-8 are never white space and stay as they are.
std::string collapseSpaceRuns(std::string_view text);

}  // namespace tolvik
