// Strict JSON scanning: finds where the first value of a text ends without building anything.
// Iterative, so deep nesting costs a byte per level instead of stack frames.
#include "json/scan.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

namespace json::detail {

namespace {

// Bytes that end the fast run inside a string: the quote, the backslash and control characters.
struct StringStops {
  bool stop[256] = {};
  constexpr StringStops() {
    for (int c = 0; c < 0x20; ++c) stop[c] = true;
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr StringStops stringStops;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Checks escapes and control characters but not UTF-8 or surrogate pairing; bytes from 0x80 up
// pass as they are.
std::size_t scanString(std::string_view t, std::size_t p) {
  if (p >= t.size() || t[p] != '"') return npos;
  ++p;
  const char* data = t.data();
  const std::size_t n = t.size();
  for (;;) {
#if defined(__SSE2__)
    // Sixteen bytes at a time up to the first quote, backslash or control character.
    while (p + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
      // The unsigned minimum with 0x1F equals the byte itself only for 0x00 to 0x1F. A signed
      // comparison would also catch bytes from 0x80 up.
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
      const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                     control);
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
      if (mask != 0) {
        // The lowest set bit is the first stop: mask 0b1000 moves p on by 3. The plain loop below
        // then halts at once.
        p += static_cast<std::size_t>(__builtin_ctz(mask));
        break;
      }
      p += 16;
    }
#endif
    while (p < n && !stringStops.stop[static_cast<unsigned char>(data[p])]) ++p;
    // The text ended before a closing quote.
    if (p >= n) return npos;
    const char c = data[p];
    if (c == '"') return p + 1;
    if (c != '\\') return npos;  // a raw control character
    if (p + 1 >= n) return npos;
    switch (data[p + 1]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        p += 2;
        break;
      case 'u':
        // The bounds test comes first, as all six characters of the escape must exist before the
        // digits are looked at.
        if (p + 6 > n || !isHex(data[p + 2]) || !isHex(data[p + 3]) || !isHex(data[p + 4]) || !isHex(data[p + 5]))
          return npos;
        p += 6;
        break;
      default:
        return npos;
    }
  }
}

// Stops at the first character that cannot continue the number, without judging it. For 01 it
// gives the position after the 0, and the caller then finds a stray 1.
std::size_t scanNumber(std::string_view t, std::size_t p) {
  const std::size_t n = t.size();
  if (p < n && t[p] == '-') ++p;
  if (p >= n) return npos;
  if (t[p] == '0') {
    ++p;
  } else if (t[p] >= '1' && t[p] <= '9') {
    while (p < n && isDigit(t[p])) ++p;
  } else {
    return npos;
  }
  if (p < n && t[p] == '.') {
    ++p;
    if (p >= n || !isDigit(t[p])) return npos;
    while (p < n && isDigit(t[p])) ++p;
  }
  if (p < n && (t[p] == 'e' || t[p] == 'E')) {
    ++p;
    if (p < n && (t[p] == '+' || t[p] == '-')) ++p;
    if (p >= n || !isDigit(t[p])) return npos;
    while (p < n && isDigit(t[p])) ++p;
  }
  return p;
}

// p must not exceed t.size(), or the unsigned subtraction wraps around.
std::size_t scanLiteral(std::string_view t, std::size_t p, std::string_view word) {
  if (t.size() - p < word.size() || t.compare(p, word.size(), word) != 0) return npos;
  return p + word.size();
}

// The outer loop reads one value or opens a container; the inner loop handles what follows a
// value. In [1,{"a":2}] the comma leads back to the outer loop, the two closers are popped one
// after the other, and the result is 11.
std::size_t scanValue(std::string_view t, std::size_t p, int maxDepth) {
  std::vector<char> open;  // '[' or '{' for each container entered
  for (;;) {
    // A value is expected at p.
    p = skipSpace(t, p);
    if (p >= t.size()) return npos;
    const char c = t[p];
    if (c == '{' || c == '[') {
      // Tested before the push, so exactly maxDepth containers may be open at once.
      if (static_cast<int>(open.size()) >= maxDepth) return npos;
      open.push_back(c);
      p = skipSpace(t, p + 1);
      // An empty container is already a complete value, so it is popped here and goes on to the
      // inner loop.
      if (p < t.size() && t[p] == (c == '{' ? '}' : ']')) {
        open.pop_back();
        ++p;
      } else if (c == '{') {
        p = scanString(t, p);
        if (p == npos) return npos;
        p = skipSpace(t, p);
        if (p >= t.size() || t[p] != ':') return npos;
        ++p;
        continue;
      } else {
        // p stands at the first element, which the next round reads as a value.
        continue;
      }
    } else if (c == '"') {
      p = scanString(t, p);
    } else if (c == '-' || isDigit(c)) {
      p = scanNumber(t, p);
    } else if (c == 't') {
      p = scanLiteral(t, p, "true");
    } else if (c == 'f') {
      p = scanLiteral(t, p, "false");
    } else if (c == 'n') {
      p = scanLiteral(t, p, "null");
    } else {
      return npos;
    }
    if (p == npos) return npos;
    // After a value: close containers or move to the next element.
    for (;;) {
      // Returns right after the outermost value, leaving whatever follows to the caller.
      if (open.empty()) return p;
      p = skipSpace(t, p);
      if (p >= t.size()) return npos;
      const char d = t[p];
      if (d == ',') {
        ++p;
        if (open.back() == '{') {
          // A key must follow the comma, which rules out a trailing comma in objects. In arrays
          // the outer loop refuses it, as no value starts with a bracket that closes.
          p = scanString(t, skipSpace(t, p));
          if (p == npos) return npos;
          p = skipSpace(t, p);
          if (p >= t.size() || t[p] != ':') return npos;
          ++p;
        }
        break;
      }
      // The closer has to match the innermost open container, so [1} is refused.
      if (d != (open.back() == '{' ? '}' : ']')) return npos;
      open.pop_back();
      ++p;
    }
  }
}

}  // namespace json::detail
