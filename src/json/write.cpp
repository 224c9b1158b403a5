// Writing replies: the one encoding of every JSON text the program sends.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <future>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>

#include "json/json.h"
#include "json/scan.h"
#include "common/utf8.h"

namespace json {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Bytes inside a string that need more than copying: escapes, the HTML-sensitive characters,
// and every non-ASCII byte (checked for valid UTF-8 and for U+2028/U+2029).
struct SpecialBytes {
  bool special[256] = {};
  constexpr SpecialBytes() {
    for (int c = 0; c < 0x20; ++c) special[c] = true;
    for (int c = 0x80; c < 0x100; ++c) special[c] = true;
    for (char c : {'"', '\\', '<', '>', '&'}) special[static_cast<unsigned char>(c)] = true;
  }
};
constexpr SpecialBytes specialBytes;

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  out += hexDigits[(code >> 12) & 0xF];
  out += hexDigits[(code >> 8) & 0xF];
  out += hexDigits[(code >> 4) & 0xF];
  out += hexDigits[code & 0xF];
}

}  // namespace

void appendString(std::string& out, std::string_view s) {
  out += '"';
  const std::size_t n = s.size();
  std::size_t p = 0;
  while (p < n) {
    std::size_t q = p;
    while (q < n && !specialBytes.special[static_cast<unsigned char>(s[q])]) ++q;
    out.append(s.data() + p, q - p);
    if (q >= n) break;
    const unsigned char c = static_cast<unsigned char>(s[q]);
    if (c >= 0x80) {
      uint32_t cp = 0;
      const std::size_t len = tolvik::utf8::sequenceLength(s, q, &cp);
      if (len == 0) {
        out += "\\ufffd";
        p = q + 1;
      } else {
        if (cp == 0x2028 || cp == 0x2029) {
          appendUnicodeEscape(out, cp);
        } else {
          out.append(s.data() + q, len);
        }
        p = q + len;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: appendUnicodeEscape(out, c); break;  // <, >, & and the other control characters
    }
    p = q + 1;
  }
  out += '"';
}

namespace {

// Bytes that need a look while compacting: white space and the start of a string outside strings;
// the end of a string, escapes and the HTML-sensitive characters inside (0xE2 begins U+2028/9).
struct CompactStops {
  bool outside[256] = {};
  bool inside[256] = {};
  constexpr CompactStops() {
    for (char c : {' ', '\n', '\r', '\t', '"'}) outside[static_cast<unsigned char>(c)] = true;
    for (char c : {'"', '\\', '<', '>', '&'}) inside[static_cast<unsigned char>(c)] = true;
    inside[0xE2] = true;
  }
};
constexpr CompactStops compactStops;

// Bit i is set when byte i of the sixteen at p needs a look outside a string (white space, a
// quote) or inside one (quote, backslash, <, >, &, the first byte of U+2028/U+2029).
#if defined(__SSE2__)
unsigned outsideMask(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i m = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}
unsigned insideMask(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i m = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE2))));
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}
#else
unsigned maskBy(const bool* stops, const unsigned char* p) {
  unsigned m = 0;
  for (int i = 0; i < 16; ++i)
    if (stops[p[i]]) m |= 1u << i;
  return m;
}
unsigned outsideMask(const unsigned char* p) { return maskBy(compactStops.outside, p); }
unsigned insideMask(const unsigned char* p) { return maskBy(compactStops.inside, p); }
#endif

// One pass over a JSON text: white space between tokens dropped, strings copied with the
// HTML-sensitive characters escaped and every other byte, escapes included, unchanged. Bytes are
// written through a pointer into room made ahead, since a stored document is mostly short tokens.
void appendCompact(std::string& out, std::string_view raw) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t n = raw.size();
  std::size_t used = out.size();
  out.resize(used + n + 16);
  char* w = out.data() + used;
  char* limit = out.data() + out.size();
  // Makes room for `extra` more bytes than the input's rest could need.
  const auto room = [&](std::size_t extra, std::size_t rest) {
    if (static_cast<std::size_t>(limit - w) < extra + rest) {
      const std::size_t at = w - out.data();
      out.resize(std::max(out.size() * 2, at + extra + rest + 16));
      w = out.data() + at;
      limit = out.data() + out.size();
    }
  };
  std::size_t p = 0;
  bool inString = false;
  while (p < n) {
    // Sixteen bytes at a time while none of them needs a look in the present state.
    while (p + 16 <= n) {
      const unsigned mask = inString ? insideMask(in + p) : outsideMask(in + p);
      if (mask == 0) {
        std::memcpy(w, in + p, 16);
        w += 16;
        p += 16;
        continue;
      }
      const int plain = __builtin_ctz(mask);
      std::memcpy(w, in + p, plain);
      w += plain;
      p += plain;
      break;
    }
    if (p >= n) break;
    const unsigned char c = in[p];
    if (!inString) {
      if (!compactStops.outside[c]) {
        *w++ = static_cast<char>(c);
      } else if (c == '"') {
        *w++ = '"';
        inString = true;
      }
      ++p;
      continue;
    }
    if (!compactStops.inside[c]) {
      *w++ = static_cast<char>(c);
      ++p;
      continue;
    }
    if (c == '"') {
      *w++ = '"';
      inString = false;
      ++p;
    } else if (c == '\\') {
      *w++ = '\\';
      if (p + 1 < n) *w++ = static_cast<char>(in[p + 1]);
      p += 2;
    } else if (c == 0xE2 && p + 2 < n && in[p + 1] == 0x80 && (in[p + 2] == 0xA8 || in[p + 2] == 0xA9)) {
      room(6, n - p);
      std::memcpy(w, in[p + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      w += 6;
      p += 3;
    } else if (c == 0xE2) {
      *w++ = static_cast<char>(c);
      ++p;
    } else {  // <, > or &
      room(6, n - p);
      *w++ = '\\';
      *w++ = 'u';
      *w++ = '0';
      *w++ = '0';
      *w++ = hexDigits[c >> 4];
      *w++ = hexDigits[c & 0xF];
      ++p;
    }
  }
  out.resize(w - out.data());
}

}  // namespace

std::string compact(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  appendCompact(out, raw);
  return out;
}

void Writer::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

Writer& Writer::beginObject() {
  separate();
  out_ += '{';
  first_.push_back(true);
  return *this;
}

Writer& Writer::endObject() {
  out_ += '}';
  first_.pop_back();
  return *this;
}

Writer& Writer::beginArray() {
  separate();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

Writer& Writer::endArray() {
  out_ += ']';
  first_.pop_back();
  return *this;
}

Writer& Writer::key(std::string_view name) {
  separate();
  appendString(out_, name);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  separate();
  appendString(out_, text);
  return *this;
}

Writer& Writer::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::integer(int64_t value) {
  separate();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
  return *this;
}

Writer& Writer::number(double value) {
  separate();
  if (!std::isfinite(value)) {
    out_ += "null";  // JSON has no infinities; never produced by the program's own values
    return *this;
  }
  char buf[32];
  const double a = std::fabs(value);
  const auto format = (a != 0 && (a < 1e-6 || a >= 1e21)) ? std::chars_format::scientific : std::chars_format::fixed;
  const auto r = std::to_chars(buf, buf + sizeof buf, value, format);
  out_.append(buf, r.ptr);
  return *this;
}

Writer& Writer::null() {
  separate();
  out_ += "null";
  return *this;
}

Writer& Writer::raw(std::string_view json) {
  separate();
  out_.reserve(out_.size() + json.size() + 2);
  appendCompact(out_, json);
  return *this;
}

Writer& Writer::rawOrNull(std::string_view text) {
  separate();
  if (!isValid(text)) {
    out_ += "null";
    return *this;
  }
  out_.reserve(out_.size() + text.size() + 2);
  appendCompact(out_, text);
  return *this;
}

Writer& Writer::verbatimFrom(const std::function<bool(std::string&)>& append) {
  separate();
  if (!append(out_)) out_ += "null";
  return *this;
}

Writer& Writer::boolMap(const std::map<std::string, bool>& map) {
  beginObject();
  for (const auto& [k, v] : map) key(k).boolean(v);
  return endObject();
}

Writer& Writer::stringList(const std::vector<std::string>& list) {
  beginArray();
  for (const auto& s : list) string(s);
  return endArray();
}

}  // namespace json
