// Reading JSON values into records.
#include <charconv>
#include <cstring>

#include "json/json.h"
#include "json/scan.h"
#include "common/utf8.h"

namespace json {

using detail::npos;

// Measures the value with scanValue, then cuts it out. scanValue skips leading white space itself,
// but start is still needed so that the view begins at the value: "  12 x" gives start 2 and end
// 4, hence "12". The view points into the caller's text.
std::optional<std::string_view> firstValue(std::string_view text) {
  const std::size_t start = detail::skipSpace(text, 0);
  const std::size_t end = detail::scanValue(text, start, maxDepth);
  if (end == npos) return std::nullopt;
  return text.substr(start, end - start);
}

// Unlike firstValue, nothing but white space may follow: for "1 2" the scan ends at 1, skipSpace
// moves to 2, and the size is 3, so the answer is false.
bool isValid(std::string_view text) {
  const std::size_t end = detail::scanValue(text, 0, maxDepth);
  return end != npos && detail::skipSpace(text, end) == text.size();
}

// Fields are filled while the text is read, so when a later member fails, the earlier ones have
// already been changed.
bool decode(std::string_view text, const Fields& fields) {
  Reader reader(text);
  reader.skipSpace();
  return reader.readObject(fields);
}

void Reader::skipSpace() { pos_ = detail::skipSpace(text_, pos_); }

// Moves past the word only on a match; otherwise just the white space before it is consumed, so a
// caller can go on to try another type at the same place.
bool Reader::atNull() {
  skipSpace();
  if (pos_ + 4 > text_.size() || text_[pos_] != 'n' || text_.compare(pos_, 4, "null") != 0) return false;
  pos_ += 4;
  return true;
}

// Checks the value as strictly as firstValue does, so a malformed value fails the read even under
// an unknown key.
bool Reader::skipValue() {
  const std::size_t end = detail::scanValue(text_, pos_, maxDepth);
  if (end == npos) return false;
  pos_ = end;
  return true;
}

namespace {

// The argument must be a hex digit, which scanString has already made sure of; whatever is not 0-9
// or a-f is computed as A-F.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Joins four hex digits, highest first: "00e9" gives (14 << 4) | 9 = 233. The caller guarantees
// that p + 3 is inside s.
uint32_t hex4(std::string_view s, std::size_t p) {
  return (hexValue(s[p]) << 12) | (hexValue(s[p + 1]) << 8) | (hexValue(s[p + 2]) << 4) | hexValue(s[p + 3]);
}

// Decodes the string token s (quotes included, already scanned as valid). Escaped surrogate pairs
// join; a lone surrogate and every invalid UTF-8 byte become U+FFFD.
void decodeString(std::string_view s, std::string& out) {
  // The loop runs from just after the opening quote to the closing one. Each round copies a plain
  // run, then handles the single escape or invalid byte that ended it.
  out.clear();
  const std::size_t end = s.size() - 1;
  std::size_t p = 1;
  while (p < end) {
    // Copy the longest run of plain valid bytes at once.
    std::size_t q = p;
    const char* data = s.data();
    while (q < end) {
      // Plain ASCII eight bytes at a time, then one character at a time.
      while (q + 8 <= end) {
        uint64_t word;
        std::memcpy(&word, data + q, 8);
        // A set top bit in one of the eight bytes means non-ASCII. Only its presence matters, not
        // its place, so byte order plays no part.
        if (word & 0x8080808080808080ull) break;
        if (std::memchr(data + q, '\\', 8)) break;
        q += 8;
      }
      // The eight-byte steps can land exactly on end, where the closing quote stands; it must not
      // be taken as text.
      if (q >= end) break;
      const unsigned char c = static_cast<unsigned char>(data[q]);
      if (c == '\\') break;
      if (c < 0x80) {
        ++q;
        continue;
      }
      // Two-byte characters (Hebrew among them) without the general check.
      if (c >= 0xC2 && c <= 0xDF && q + 1 < end && (static_cast<unsigned char>(data[q + 1]) & 0xC0) == 0x80) {
        q += 2;
        continue;
      }
      // The view is cut at end so that a sequence broken off by the closing quote is not judged
      // together with that quote.
      const std::size_t len = tolvik::utf8::sequenceLength(s.substr(0, end), q);
      if (len == 0) break;
      q += len;
    }
    out.append(s.data() + p, q - p);
    p = q;
    if (p >= end) break;
    if (s[p] != '\\') {  // an invalid byte
      out += tolvik::utf8::replacement;
      ++p;
      continue;
    }
    // The scan has already refused a backslash without a valid escape after it, so s[p + 1] exists
    // and the switch needs no default.
    const char e = s[p + 1];
    p += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        uint32_t cp = hex4(s, p);
        p += 4;
        // A low half takes six more characters before the closing quote. If what follows is no low
        // surrogate, p stays put and that escape is decoded by itself in the next round.
        if (cp >= 0xD800 && cp <= 0xDBFF && p + 6 <= end && s[p] == '\\' && s[p + 1] == 'u') {
          const uint32_t low = hex4(s, p + 2);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            p += 6;
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
          out += tolvik::utf8::replacement;
        } else {
          tolvik::utf8::append(out, cp);
        }
        break;
      }
    }
  }
}

// Scans the string token at p like scanString, and tells whether it is plain: no escapes and
// nothing but ASCII inside, so its text is the bytes between the quotes.
struct TokenBytes {
  unsigned char kind[256] = {};  // 0 plain, 1 quote, 2 needs a closer look
  constexpr TokenBytes() {
    // Raw control characters are not allowed in a string; kind 2 hands them to scanString, which
    // refuses them.
    for (int c = 0; c < 0x20; ++c) kind[c] = 2;
    // Non-ASCII text is valid for the scan but has to pass through decodeString, where bad UTF-8
    // is replaced.
    for (int c = 0x80; c < 0x100; ++c) kind[c] = 2;
    kind[static_cast<unsigned char>('"')] = 1;
    kind[static_cast<unsigned char>('\\')] = 2;
  }
};
constexpr TokenBytes tokenBytes;

// Gives the position after the closing quote: for "id" with its quotes at 0 that is 4, with plain
// set.
std::size_t scanStringToken(std::string_view t, std::size_t p, bool& plain) {
  plain = false;
  if (p >= t.size() || t[p] != '"') return npos;
  const char* data = t.data();
  std::size_t q = p + 1;
  while (q < t.size() && tokenBytes.kind[static_cast<unsigned char>(data[q])] == 0) ++q;
  if (q < t.size() && data[q] == '"') {
    plain = true;
    return q + 1;
  }
  // Starts again from the opening quote, with plain still false, so the caller decodes the token.
  return detail::scanString(t, p);
}

// Keys are short: a plain loop beats a call to memcmp.
bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Folds A-Z only; bytes of non-ASCII letters must be identical.
bool asciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Copies a plain token straight from the input and leaves the rest to decodeString. The token is
// scanned before out is touched, so a failed read leaves out unchanged.
bool Reader::readString(std::string& out) {
  skipSpace();
  if (atNull()) return true;
  bool plain = false;
  const std::size_t end = scanStringToken(text_, pos_, plain);
  if (end == npos) return false;
  if (plain) {
    // Drops both quotes: "abc" at 0 ends at 5, so 5 - 0 - 2 = 3 bytes are taken from position 1.
    out.assign(text_.data() + pos_ + 1, end - pos_ - 2);
  } else {
    decodeString(text_.substr(pos_, end - pos_), out);
  }
  pos_ = end;
  return true;
}

bool Reader::readBool(bool& out) {
  skipSpace();
  if (atNull()) return true;
  if (std::size_t e = detail::scanLiteral(text_, pos_, "true"); e != npos) {
    out = true, pos_ = e;
    return true;
  }
  if (std::size_t e = detail::scanLiteral(text_, pos_, "false"); e != npos) {
    out = false, pos_ = e;
    return true;
  }
  return false;
}

// Goes by the spelling of the number, not its value: 1.0 and 1e3 are refused although they are
// whole.
bool Reader::readInt(int64_t& out) {
  skipSpace();
  if (atNull()) return true;
  const std::size_t end = detail::scanNumber(text_, pos_);
  if (end == npos) return false;
  const std::string_view token = text_.substr(pos_, end - pos_);
  if (token.find_first_of(".eE") != std::string_view::npos) return false;  // not a whole number
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || ptr != token.data() + token.size()) return false;  // out of range
  out = value;
  pos_ = end;
  return true;
}

bool Reader::readDouble(double& out) {
  skipSpace();
  if (atNull()) return true;
  const std::size_t end = detail::scanNumber(text_, pos_);
  if (end == npos) return false;
  const std::string_view token = text_.substr(pos_, end - pos_);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // A number beyond the range of double, such as 1e999, fails here instead of becoming infinity.
  if (ec != std::errc()) return false;
  out = value;
  pos_ = end;
  return true;
}

// Does not call atNull as the other readers do: a null has to be recorded as present with its
// text.
bool Reader::readRaw(Raw& out) {
  skipSpace();
  const std::size_t end = detail::scanValue(text_, pos_, maxDepth);
  if (end == npos) return false;
  out.present = true;
  out.text.assign(text_.substr(pos_, end - pos_));
  pos_ = end;
  return true;
}

// When null is set there are no elements and no closing bracket to read, so nextElement must not
// be called.
bool Reader::beginArray(bool& null) {
  skipSpace();
  null = atNull();
  if (null) return true;
  if (pos_ >= text_.size() || text_[pos_] != '[') return false;
  ++pos_;
  return true;
}

// Consumes the comma or the closing bracket, never the element. In [1,] the comma promises another
// element, and the read of that element then fails at the bracket.
bool Reader::nextElement(bool& first, bool& more) {
  skipSpace();
  if (pos_ >= text_.size()) return false;
  if (text_[pos_] == ']') {
    ++pos_;
    more = false;
    return true;
  }
  if (!first) {
    if (text_[pos_] != ',') return false;
    ++pos_;
  }
  first = false;
  more = true;
  return true;
}

bool Reader::readMembers(bool (*onMember)(Reader&, std::string_view key, void* context), void* context) {
  skipSpace();
  if (atNull()) return true;
  if (pos_ >= text_.size() || text_[pos_] != '{') return false;
  ++pos_;
  skipSpace();
  if (pos_ < text_.size() && text_[pos_] == '}') {
    ++pos_;
    return true;
  }
  // Declared outside the loop to reuse its buffer. A key that needed decoding is a view into it,
  // valid only until the next such key.
  std::string decodedKey;
  for (;;) {
    skipSpace();
    bool plain = false;
    const std::size_t keyEnd = scanStringToken(text_, pos_, plain);
    if (keyEnd == npos) return false;
    std::string_view key;
    if (plain) {
      key = text_.substr(pos_ + 1, keyEnd - pos_ - 2);
    } else {
      decodeString(text_.substr(pos_, keyEnd - pos_), decodedKey);
      key = decodedKey;
    }
    pos_ = detail::skipSpace(text_, keyEnd);
    if (pos_ >= text_.size() || text_[pos_] != ':') return false;
    ++pos_;
    skipSpace();
    // The callback has to consume exactly one value, since a comma or closing brace is expected
    // right after it.
    if (!onMember(*this, key, context)) return false;
    skipSpace();
    if (pos_ >= text_.size()) return false;
    if (text_[pos_] == ',') {
      ++pos_;
      continue;
    }
    // After a comma the loop demands a key, so {"a":1,} fails at scanStringToken.
    if (text_[pos_] != '}') return false;
    ++pos_;
    return true;
  }
}

// The callback captures nothing, as it is passed as a plain function pointer; the fields travel
// through context. A repeated key is read into the same field again.
bool Reader::readObject(const Fields& fields) {
  return readMembers(
      [](Reader& r, std::string_view key, void* context) {
        const Fields& fields = *static_cast<const Fields*>(context);
        const Field* match = nullptr;
        for (const Field& f : fields)
          if (sameKey(f.key, key)) {
            match = &f;
            break;
          }
        // This second pass waits until every key has been compared exactly, so a field named "ID"
        // is not taken for "id" when both exist.
        if (!match)
          for (const Field& f : fields)
            if (asciiEqualFold(f.key, key)) {
              match = &f;
              break;
            }
        return match ? match->read(r, match->target) : r.skipValue();
      },
      const_cast<Fields*>(&fields));
}

// Adds to the map without clearing it. A null member is stored as false, because readBool leaves
// value as it was; a repeated key takes the last value.
bool Reader::readBoolMap(std::map<std::string, bool>& out) {
  return readMembers(
      [](Reader& r, std::string_view key, void* context) {
        bool value = false;
        if (!r.readBool(value)) return false;
        (*static_cast<std::map<std::string, bool>*>(context))[std::string(key)] = value;
        return true;
      },
      &out);
}

}  // namespace json
