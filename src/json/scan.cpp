// Strict JSON scanning: finds where the first value of a text ends without building anything.
// Iterative, so deep nesting costs a byte per level instead of stack frames.
#include "json/scan.h"

#include "json/json.h"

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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::size_t plainStringRun(std::string_view t, std::size_t p) {
  const char* data = t.data();
  const std::size_t n = t.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time up to the first quote, backslash or control character.
  while (p + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                   control);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
    p += 16;
  }
#endif
  while (p < n && !stringStops.stop[static_cast<unsigned char>(data[p])]) ++p;
  return p;
}

std::size_t scanString(std::string_view t, std::size_t p) {
  if (p >= t.size() || t[p] != '"') return npos;
  ++p;
  const char* data = t.data();
  const std::size_t n = t.size();
  for (;;) {
    p = plainStringRun(t, p);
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
        if (p + 6 > n || !isHexDigit(data[p + 2]) || !isHexDigit(data[p + 3]) || !isHexDigit(data[p + 4]) ||
            !isHexDigit(data[p + 5]))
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

namespace json {

// The same grammar as detail::scanValue, taken byte by byte where a token may be cut: where the text
// so far ends before a token is decided, the scan stops there and goes on from that byte next time.
void FirstValueScan::run(std::string_view t, bool whole) {
  using detail::skipSpace;
  const std::size_t n = t.size();
  std::size_t p = p_;
  // At the end of the text so far: stop until more comes, or, at the end of the whole text, fail.
  auto outOfText = [&] {
    p_ = p;
    if (whole) at_ = At::failed;
    return true;
  };
  // Skips white space to the next token: false at the end of the text so far, where the scan stops.
  auto tokenAhead = [&] {
    p = skipSpace(t, p);
    return p < n || !outOfText();
  };
  using detail::isDigit;
  for (;;) {
    switch (at_) {
      case At::done:
      case At::failed:
        return;
      case At::value: {
        if (!tokenAhead()) return;
        const char c = t[p];
        if (open_.empty() && start_ == std::string_view::npos) start_ = p;
        if (c == '{' || c == '[') {
          if (static_cast<int>(open_.size()) >= maxDepth) {
            at_ = At::failed;
            break;
          }
          open_.push_back(c);
          ++p;
          at_ = c == '{' ? At::objectStart : At::arrayStart;
        } else if (c == '"') {
          ++p;
          afterString_ = At::after;
          at_ = At::string;
        } else if (c == '-' || isDigit(c)) {
          numberStep_ = 0;
          at_ = At::number;
        } else if (c == 't' || c == 'f' || c == 'n') {
          literal_ = c == 't' ? "true" : c == 'f' ? "false" : "null";
          matched_ = 0;
          at_ = At::literal;
        } else {
          at_ = At::failed;
        }
        break;
      }
      case At::arrayStart:
      case At::objectStart: {
        if (!tokenAhead()) return;
        const bool object = at_ == At::objectStart;
        if (t[p] == (object ? '}' : ']')) {
          open_.pop_back();
          ++p;
          at_ = At::after;
        } else {
          at_ = object ? At::key : At::value;
        }
        break;
      }
      case At::key:
      case At::colon: {
        // A key's opening quote leads into its string (then to its colon); a colon to the value.
        if (!tokenAhead()) return;
        const bool key = at_ == At::key;
        if (t[p] != (key ? '"' : ':')) {
          at_ = At::failed;
          break;
        }
        ++p;
        if (key) afterString_ = At::colon;
        at_ = key ? At::string : At::value;
        break;
      }
      case At::after: {
        if (open_.empty()) {
          p_ = p;
          at_ = At::done;
          return;
        }
        if (!tokenAhead()) return;
        const char d = t[p];
        if (d == ',') {
          ++p;
          at_ = open_.back() == '{' ? At::key : At::value;
        } else if (d == (open_.back() == '{' ? '}' : ']')) {
          open_.pop_back();
          ++p;
        } else {
          at_ = At::failed;
        }
        break;
      }
      case At::string: {
        p = detail::plainStringRun(t, p);
        if (p >= n && outOfText()) return;
        const char c = t[p];
        if (c == '"') {
          ++p;
          at_ = afterString_;
          break;
        }
        if (c != '\\') {
          at_ = At::failed;  // a raw control character
          break;
        }
        // An escape is scanned whole once its bytes are in.
        if (p + 1 >= n && outOfText()) return;
        const char e = t[p + 1];
        if (e == 'u') {
          if (p + 6 > n && outOfText()) return;
          for (std::size_t k = p + 2; k < p + 6; ++k)
            if (!detail::isHexDigit(t[k])) at_ = At::failed;
          p += 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
          p += 2;
        } else {
          at_ = At::failed;
        }
        break;
      }
      case At::number: {
        // Steps: 0 the sign, 1 the first digit, 2 more digits, 3 a point, 4 the first decimal, 5 more
        // decimals, 6 an exponent, 7 its sign, 8 its first digit, 9 more of its digits. Where the whole
        // text ends after a digit, the number ends there.
        auto ends = [&] {
          p_ = p;
          if (whole) at_ = At::after;
          return !whole;
        };
        bool stop = false;
        while (at_ == At::number && !stop) {
          const bool in = p < n;
          const char c = in ? t[p] : '\0';
          switch (numberStep_) {
            case 0:
              if (c == '-') ++p;
              numberStep_ = 1;
              break;
            case 1:
              if (!in) {
                stop = outOfText();
              } else if (c == '0') {
                ++p;
                numberStep_ = 3;
              } else if (isDigit(c)) {
                ++p;
                numberStep_ = 2;
              } else {
                at_ = At::failed;
              }
              break;
            case 2: case 5: case 9:
              while (p < n && isDigit(t[p])) ++p;
              if (p >= n) {
                stop = ends();
              } else {
                numberStep_ = numberStep_ == 2 ? 3 : numberStep_ == 5 ? 6 : 10;
              }
              break;
            case 3:
              if (!in) {
                stop = ends();
              } else if (c == '.') {
                ++p;
                numberStep_ = 4;
              } else {
                numberStep_ = 6;
              }
              break;
            case 4: case 8:
              if (!in) {
                stop = outOfText();
              } else if (isDigit(c)) {
                ++p;
                numberStep_ = numberStep_ + 1;
              } else {
                at_ = At::failed;
              }
              break;
            case 6:
              if (!in) {
                stop = ends();
              } else if (c == 'e' || c == 'E') {
                ++p;
                numberStep_ = 7;
              } else {
                numberStep_ = 10;
              }
              break;
            case 7:
              if (!in) {
                stop = outOfText();
              } else {
                if (c == '+' || c == '-') ++p;
                numberStep_ = 8;
              }
              break;
            default:
              at_ = At::after;
          }
        }
        if (stop) return;
        break;
      }
      case At::literal:
        while (matched_ < literal_.size() && p < n && t[p] == literal_[matched_]) {
          ++p;
          ++matched_;
        }
        if (matched_ == literal_.size()) {
          at_ = At::after;
        } else if (p >= n) {
          if (outOfText()) return;
        } else {
          at_ = At::failed;
        }
        break;
    }
  }
}

std::optional<std::string_view> FirstValueScan::end(std::string_view text) {
  run(text, true);
  if (at_ != At::done) return std::nullopt;
  return text.substr(start_, p_ - start_);
}

}  // namespace json
