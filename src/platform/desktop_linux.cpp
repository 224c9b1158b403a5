// Linux: a Chromium-family browser, the desktop's opener and file manager, and the message box.
#include "platform/desktop.h"
#include "platform/posix_support.h"
#include "platform/processes.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

namespace platform {

namespace {

using namespace std::chrono_literals;

bool hasDisplay() { return !envValue("DISPLAY").empty() || !envValue("WAYLAND_DISPLAY").empty(); }

// The desktop's default handler for an address, a file or a folder; true when one was started.
bool openWithDesktop(const std::string& target) {
  return startDetached(findProgram("xdg-open"), {target}) || startDetached(findProgram("gio"), {"open", target});
}

// Asks the file manager over D-Bus to show the file selected; true when it said yes.
bool showItemOverDBus(const std::string& uri) {
  constexpr auto limit = 10s;
  if (std::string gdbus = findProgram("gdbus"); !gdbus.empty()) {
    auto run = runWaited(gdbus,
                         {"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                          "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                          "['" + uri + "']", "''"},
                         limit, {});
    return run.exitCode == 0;
  }
  if (std::string dbusSend = findProgram("dbus-send"); !dbusSend.empty()) {
    auto run = runWaited(dbusSend,
                         {"--session", "--print-reply", "--dest=org.freedesktop.FileManager1", "--type=method_call",
                          "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                          "array:string:" + uri, "string:"},
                         limit, {});
    return run.exitCode == 0;
  }
  return false;
}

}  // namespace

// A file:// URI with every byte outside the unreserved set and "/" percent-encoded; it carries no
// quote, comma or space, so it is safe inside a D-Bus tool's argument syntax.
std::string fileUri(const std::string& path) {
  std::error_code ignored;
  std::string absolute = path.empty() || path.front() == '/' ? path : std::filesystem::absolute(path, ignored).string();
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : absolute) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

std::string edgePath() {
  if (isExecutableFile("/opt/microsoft/msedge/msedge")) return "/opt/microsoft/msedge/msedge";
  for (const char* name : {"microsoft-edge", "microsoft-edge-stable", "google-chrome", "google-chrome-stable",
                           "chromium", "chromium-browser"}) {
    if (std::string found = findProgram(name); !found.empty()) return found;
  }
  return {};
}

namespace {

// Whether the browser started by openApp shows the page, as `check` judges it.
bool browserShowsPage(const WatchedStart& run, const WindowCheck& check) {
  if (!run.started) return false;
  if (!run.endedEarly) return true;  // still running: its window is up
  if (!check.pageLoaded) return run.exitCode == 0;
  if (check.pageLoaded()) return true;
  if (run.exitCode != 0) return false;
  // Handed to the same browser running already, which asks for the page a moment later.
  const auto deadline = std::chrono::steady_clock::now() + check.pageWait;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        50ms, deadline - std::chrono::steady_clock::now()));
    if (check.pageLoaded()) return true;
  }
  return false;
}

}  // namespace

bool openApp(const std::string& address, int width, int height, bool fallback, const std::string& profileDir,
             const WindowCheck& check) {
  // Without a display a browser can show no window, and the opener might start a text-mode one.
  if (!hasDisplay()) return false;
  if (std::string browser = edgePath(); !browser.empty()) {
    // The window size stays the last argument. The class lets the desktop match the window to the
    // menu entry (its name and icon in the dock) on X11; Wayland keeps the browser's own app id.
    std::vector<std::string> args = browserLeadArguments();
    args.push_back("--app=" + address);
    if (!profileDir.empty()) args.push_back("--user-data-dir=" + profileDir);
    args.insert(args.end(), {"--no-first-run",
                             "--no-default-browser-check", "--disable-features=Translate",
                             "--autoplay-policy=no-user-gesture-required",
                             std::string("--class=") + desktopEntryId,
                             "--window-size=" + std::to_string(width) + "," + std::to_string(height)});
    if (browserShowsPage(startWatched(browser, std::move(args), check.earlyEnd), check)) return true;
  }
  return fallback && openWithDesktop(address);
}

bool hasDesktop() { return hasDisplay(); }

bool showMessage(const std::string& text, const std::string& title) {
  if (!hasDisplay()) return false;
  return startDetached(findProgram("zenity"), {"--info", "--no-markup", "--title=" + title, "--text=" + text}) ||
         startDetached(findProgram("kdialog"), {"--title", title, "--msgbox", text});
}

void openBrowser(const std::string& address) { openWithDesktop(address); }

void openFile(const std::string& path) { openWithDesktop(path); }

void selectInFolder(const std::string& path) {
  // The D-Bus call is waited for to learn whether a file manager answered.
  if (showItemOverDBus(fileUri(path))) return;
  openWithDesktop(std::filesystem::path(path).parent_path().string());
}

void messageBox(const std::string& text, const std::string& title) {
  constexpr auto untilClosed = std::chrono::hours(24 * 365);
  if (hasDisplay()) {
    if (runWaited(findProgram("zenity"), {"--info", "--no-markup", "--title=" + title, "--text=" + text},
                  untilClosed, {}).started)
      return;
    if (runWaited(findProgram("kdialog"), {"--title", title, "--msgbox", text}, untilClosed, {}).started) return;
  }
  std::string line = title + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::vector<std::string> browserLeadArguments() {
  if (runningAsAdmin()) return {"--no-sandbox"};
  return {};
}

// ---- texts that name what this system has ----

// Names the browsers edgePath looks for, and Chromium's own print choice ("Save as PDF" in Hebrew).
PdfMessages pdfMessages() {
  return {"לשמירה כ-PDF צריך את הדפדפן Chromium, Google Chrome או Microsoft Edge. "
          "אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\".",
          "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\"."};
}

}  // namespace platform
