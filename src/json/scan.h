#pragma once
// Low-level scanning used inside the JSON layer. Each function takes the position where a token
// starts and gives the position just after it, or npos when the text is not valid there.
#include <cstddef>
#include <string_view>

namespace json::detail {

inline constexpr std::size_t npos = std::string_view::npos;

inline std::size_t skipSpace(std::string_view t, std::size_t p) {
  while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
  return p;
}
std::size_t scanString(std::string_view text, std::size_t pos);
// Inside a string: the first position from `pos` of a quote, a backslash or a control character,
// or the text's size.
std::size_t plainStringRun(std::string_view text, std::size_t pos);
bool isHexDigit(char c);
std::size_t scanNumber(std::string_view text, std::size_t pos);
std::size_t scanLiteral(std::string_view text, std::size_t pos, std::string_view word);
// One whole value, white space before it skipped.
std::size_t scanValue(std::string_view text, std::size_t pos, int maxDepth);

}  // namespace json::detail
