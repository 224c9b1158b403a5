// Compaction and the reply writer: whatever comes in, what goes out is one valid JSON value with
// the reply escapes, and compacting twice changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.h"

namespace {

// No raw <, >, & or U+2028/U+2029 outside the escapes.
bool escapedForReplies(const std::string& out) {
  return out.find_first_of("<>&") == std::string::npos && out.find("\xE2\x80\xA8") == std::string::npos &&
         out.find("\xE2\x80\xA9") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto value = json::firstValue(text)) {
    const std::string once = json::compact(*value);
    if (!json::isValid(once) || !escapedForReplies(once)) std::abort();
    if (json::compact(once) != once) std::abort();
    if (once.find_first_of(" \t\r\n") != std::string::npos && once.find('"') == std::string::npos) std::abort();
  }

  // A stored document: written as itself when valid, else as null.
  json::Writer stored;
  stored.beginObject().key("data").rawOrNull(text).endObject();
  if (!json::isValid(stored.text()) || !escapedForReplies(stored.text())) std::abort();

  // Any bytes as a string, a key and a list member (invalid UTF-8 becomes U+FFFD).
  json::Writer reply;
  reply.beginObject().key(text).string(text).key("list").stringList({std::string(text), "x"}).endObject();
  if (!json::isValid(reply.text()) || !escapedForReplies(reply.text())) std::abort();

  // A written string reads back as a text (broken UTF-8 mended) that reads back the same once
  // written again.
  json::Writer one;
  one.string(text);
  std::string back;
  if (!json::decodeValue(one.text(), back)) std::abort();
  json::Writer again;
  again.string(back);
  std::string backAgain;
  if (!json::decodeValue(again.text(), backAgain) || backAgain != back) std::abort();
  return 0;
}
