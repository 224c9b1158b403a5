/*
 * Keeps one port number as a line of text, replaced through the safe writer and checked again on
 * reading.
 */
#include "storage/port_file.h"

#include <charconv>

#include "platform/paths.h"
#include "storage/folders.h"

namespace storage {

std::string portPath() { return platform::utf8FromPath(platform::pathFromUtf8(runDir()) / "port"); }

std::optional<int> keptPort() {
  const std::optional<std::string> text = readFile(portPath());
  if (!text) return std::nullopt;
  int port = 0;
  const char* end = text->data() + text->size();
  auto [rest, error] = std::from_chars(text->data(), end, port);
  // from_chars stops at the first character that is not a digit, so "8080\n" gives 8080, while
  // "8080x", "0" and "70000" give nothing.
  if (error != std::errc() || port < 1 || port > 65535 || (rest != end && std::string_view(rest, end - rest) != "\n"))
    return std::nullopt;
  return port;
}

void keepPort(int port) { (void)writeFileSafe(portPath(), std::to_string(port) + "\n"); }

}  // namespace storage
