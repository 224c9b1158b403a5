// Text for the terminal on Linux: the standard streams as they are.
#include "platform/terminal.h"

#include <cstdio>

namespace platform {

void writeToTerminal(Stream stream, std::string_view text) {
  std::FILE* to = stream == Stream::output ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

}  // namespace platform
