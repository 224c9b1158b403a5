/*
 * Walks the text one UTF-8 sequence at a time, writing a space where a white space run starts and
 * copying the rest.
 */
#include "common/spaces.h"

#include "common/utf8.h"

namespace tolvik {

// Tab, line feed and carriage return are not in the set, so they are copied unchanged.
bool isUnicodeSpace(uint32_t c) {
  return c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string collapseSpaceRuns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (std::size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    const std::size_t len = utf8::sequenceLength(text, i, &c);
    if (len != 0 && isUnicodeSpace(c)) {
      if (!inRun) out += ' ';
      inRun = true;
      i += len;
      continue;
    }
    inRun = false;
    // An invalid byte has length 0; stepping by 1 keeps the loop moving.
    const std::size_t step = len == 0 ? 1 : len;
    out.append(text.substr(i, step));
    i += step;
  }
  return out;
}

}  // namespace tolvik
