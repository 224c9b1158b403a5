// Windows: Microsoft Edge (else Google Chrome), the shell's opener and Explorer, and the message box.
#include "platform/desktop.h"

#include <windows.h>

#include <thread>

#include "platform/support_windows.h"
#include "platform/text_windows.h"

namespace platform {

namespace {

using windows::envFolder;
using windows::narrow;
using windows::startDetached;
using windows::systemProcedure;
using windows::wide;

bool exists(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// A program of Windows itself, named by its full path in the system folder (System32) or the
// Windows folder: a bare name would be looked for in the current folder too.
std::string systemFolderProgram(bool inSystem32, const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  UINT length = inSystem32 ? ::GetSystemDirectoryW(folder, MAX_PATH) : ::GetWindowsDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return narrow(name);
  return narrow(std::wstring_view(folder, length)) + "\\" + narrow(name);
}

// The shell's opener for an address, a file or a folder, its window hidden.
bool openWithShell(const std::string& target) {
  static const std::string rundll32 = systemFolderProgram(true, L"rundll32.exe");
  return startDetached(rundll32, {"url.dll,FileProtocolHandler", target}, SW_HIDE);
}

}  // namespace

namespace {

// `program` (a path under a program folder) in the first of the program folders where it exists.
std::string inProgramFolders(const char* program) {
  for (const wchar_t* base : {L"ProgramFiles(x86)", L"ProgramFiles", L"LocalAppData"}) {
    std::string folder = envFolder(base);
    if (folder.empty()) continue;
    std::string candidate = folder + "\\" + program;
    if (exists(candidate)) return candidate;
  }
  return {};
}

// The program registered under App Paths for `name` (the user's registration, then the machine's),
// when it exists.
std::string fromAppPaths(const wchar_t* name) {
  const std::wstring key = std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + name;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    wchar_t value[MAX_PATH * 2];
    DWORD size = sizeof value;
    // A REG_EXPAND_SZ value is expanded, and then counts as REG_SZ.
    if (::RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) continue;
    std::wstring_view path(value, wcsnlen(value, size / sizeof(wchar_t)));
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
    std::string candidate = narrow(path);
    if (!candidate.empty() && exists(candidate)) return candidate;
  }
  return {};
}

}  // namespace

// Edge, which Windows brings; where it was removed, Google Chrome, installed for the user or for
// the machine, or wherever its installer registered it.
std::string edgePath() {
  if (std::string edge = inProgramFolders("Microsoft\\Edge\\Application\\msedge.exe"); !edge.empty()) return edge;
  if (std::string chrome = inProgramFolders("Google\\Chrome\\Application\\chrome.exe"); !chrome.empty()) return chrome;
  return fromAppPaths(L"chrome.exe");
}

bool openApp(const std::string& address, int width, int height, bool fallback, const std::string& profileDir,
             const WindowCheck&) {
  if (std::string edge = edgePath(); !edge.empty()) {
    std::vector<std::string> args = browserLeadArguments();
    args.push_back("--app=" + address);
    if (!profileDir.empty()) args.push_back("--user-data-dir=" + profileDir);
    args.insert(args.end(), {"--no-first-run", "--no-default-browser-check", "--disable-features=Translate",
                             "--autoplay-policy=no-user-gesture-required",
                             "--window-size=" + std::to_string(width) + "," + std::to_string(height)});
    if (startDetached(edge, args, SW_SHOWNORMAL)) return true;
  }
  return fallback && openWithShell(address);
}

bool hasDesktop() { return true; }

bool showMessage(const std::string& text, const std::string& title) {
  // The box waits for its OK on a thread of its own.
  std::thread([text, title] { messageBox(text, title); }).detach();
  return true;
}

void openBrowser(const std::string& address) { openWithShell(address); }

void openFile(const std::string& path) { openWithShell(path); }

void selectInFolder(const std::string& path) {
  static const std::string explorer = systemFolderProgram(false, L"explorer.exe");
  startDetached(explorer, {"/select,", path}, SW_SHOWNORMAL);
}

void messageBox(const std::string& text, const std::string& title) {
  using MessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  static const auto show = systemProcedure<MessageBoxFn>(L"user32.dll", "MessageBoxW");
  if (!show) return;
  show(nullptr, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONINFORMATION | MB_RIGHT | MB_RTLREADING);
}

std::vector<std::string> browserLeadArguments() { return {}; }

// ---- texts that name what this system has ----

PdfMessages pdfMessages() {
  return {"לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס, או Google Chrome. "
          "אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".",
          "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\"."};
}

}  // namespace platform
