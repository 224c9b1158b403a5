#pragma once
// Desktop calls: the browser, the opener, the file manager and the message box. Each starts a
// program and returns at once; failures are ignored.
#include <string>
#include <vector>

namespace platform {

// The Chromium-family browser that opens application windows and makes PDF files; empty when none.
std::string edgePath();
// An application window on `address` with the profile folder `profileDir` (empty: the browser's
// own); when no browser can be started and `fallback` is set, the address opens in the default
// browser instead. Gives true when the browser (or, with `fallback`, the default browser's opener)
// was started; false when neither could be, or when there is no desktop to show a window on (on Linux: neither DISPLAY nor
// WAYLAND_DISPLAY is set; then nothing is started). Callers may ignore it; start-up tells the
// user the address when it is false.
bool openApp(const std::string& address, int width, int height, bool fallback, const std::string& profileDir);
void openBrowser(const std::string& address);
void openFile(const std::string& path);
void selectInFolder(const std::string& path);
// A blocking message to the user (start-up failure only).
void messageBox(const std::string& text, const std::string& title);

// The arguments every run of the Chromium-family browser takes first on this system: on Linux
// "--no-sandbox" when running as root (Chromium refuses to start otherwise); none on Windows,
// where the browser's sandbox works for every user.
std::vector<std::string> browserLeadArguments();

// The two PDF failure messages, which name what this system has: no browser that makes PDF files
// was found, and the browser made no PDF. Each points the user to "הדפסה" and to the print
// window's own PDF choice.
struct PdfMessages {
  std::string noBrowser;
  std::string failed;
};
PdfMessages pdfMessages();

}  // namespace platform
