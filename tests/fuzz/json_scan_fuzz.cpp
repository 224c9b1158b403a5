// The JSON scanner and validator: the first value of any bytes, and whether bytes are one value;
// the scan made while the bytes arrive finds the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = json::firstValue(text);
  const bool valid = json::isValid(text);
  if (first) {
    // The span lies within the text and is itself exactly one value.
    if (first->data() < text.data() || first->data() + first->size() > text.data() + text.size()) std::abort();
    if (!json::isValid(*first)) std::abort();
  }
  // One value with white space around it: its first value is that value.
  if (valid && !first) std::abort();
  if (valid) {
    const std::size_t end = static_cast<std::size_t>(first->data() - text.data()) + first->size();
    if (text.substr(end).find_first_not_of(" \t\r\n") != std::string_view::npos) std::abort();
  }
  // The same value found while the text arrives, cut where its first byte says.
  json::FirstValueScan scan;
  scan.more(text.substr(0, size ? data[0] % (size + 1) : 0));
  const auto arrived = scan.end(text);
  if (arrived.has_value() != first.has_value()) std::abort();
  if (arrived && (arrived->data() != first->data() || arrived->size() != first->size())) std::abort();
  return 0;
}
