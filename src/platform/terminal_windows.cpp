// Text for the terminal on Windows. The program is a GUI program: started from a console, its
// standard streams go nowhere unless they were redirected, so it borrows the parent's console.
#include "platform/terminal.h"

#include <windows.h>

#include <string>

#include "platform/text_windows.h"

namespace platform {
namespace {

bool usable(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }

// The parent's console, attached once; its output handle, or none.
HANDLE parentConsole() {
  static const HANDLE console = [] {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  }();
  return console;
}

}  // namespace

void writeToTerminal(Stream stream, std::string_view text) {
  HANDLE to = ::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (!usable(to)) to = parentConsole();
  if (!usable(to)) return;
  DWORD mode = 0, written = 0;
  if (::GetConsoleMode(to, &mode)) {
    // A console takes UTF-16 whatever its code page.
    const std::wstring wideText = windows::wide(std::string(text));
    ::WriteConsoleW(to, wideText.data(), static_cast<DWORD>(wideText.size()), &written, nullptr);
  } else {
    ::WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

}  // namespace platform
