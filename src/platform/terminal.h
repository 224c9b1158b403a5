#pragma once
// Text for the terminal the program was started from.
#include <string_view>

namespace platform {

enum class Stream { output, error };

// Writes UTF-8 `text` to standard output or error. On Windows, where the program has no console of
// its own, a stream that goes nowhere is replaced by the console of the program that started it,
// if it has one; otherwise the text is dropped.
void writeToTerminal(Stream stream, std::string_view text);

}  // namespace platform
