#pragma once
// Desktop calls: the browser, the opener, the file manager and the message box. Each starts a
// program and returns at once (openApp: once the window's start is judged; selectInFolder on Linux:
// once the file manager answered); failures are ignored.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The Chromium-family browser that opens application windows and makes PDF files; empty when none.
std::string edgePath();

// How openApp judges, on Linux, a browser that starts and ends at once (a snap whose sandbox
// refuses the profile, a profile that can't be written): one that ends within `earlyEnd` has failed
// unless the page was loaded; after an end with exit code 0 (the address handed to the same
// browser already running) the page is waited for up to `pageWait`. Without `pageLoaded` (a window
// opened for another process), the exit code alone decides.
struct WindowCheck {
  std::function<bool()> pageLoaded;
  std::chrono::milliseconds earlyEnd{5000};
  std::chrono::milliseconds pageWait{3000};
};

// An application window on `address` with the profile folder `profileDir` (empty: the browser's
// own); when no browser can be started (on Linux: or it failed as `check` judges) and `fallback`
// is set, the address opens in the default browser instead. Gives true when the browser (or, with
// `fallback`, the default browser's opener) was started; false when neither could be, or when
// there is no desktop to show a window on (on Linux: neither DISPLAY nor WAYLAND_DISPLAY is set;
// then nothing is started). Callers may ignore it; start-up tells the user the address when it is
// false. On Linux it returns once the window's start is judged, a few seconds at most.
bool openApp(const std::string& address, int width, int height, bool fallback, const std::string& profileDir,
             const WindowCheck& check = {});
// True when there is a desktop to show windows and messages on (on Linux a display).
bool hasDesktop();
// A message in a box of the desktop, not waited for: true when one was shown (on Linux with zenity
// or kdialog; false without either or without a display).
bool showMessage(const std::string& text, const std::string& title);
void openBrowser(const std::string& address);
void openFile(const std::string& path);
// Shows the file selected in the file manager. On Linux it asks the file manager over D-Bus and
// waits up to 10 s for its answer (then, without one, opens the folder); callers that must not
// wait run it beside them (runBeside). On Windows Explorer is started and not waited for.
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
