// Windows implementation of the platform layer: the per-user folders, Microsoft Edge, the shell's
// opener and Explorer, the message box, and programs started with separate arguments.
#include "platform/platform.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <thread>

#include "platform/command_line_windows.h"
#include "platform/text_windows.h"

namespace platform {

namespace {

using namespace std::chrono_literals;
using windows::envValue;
using windows::narrow;
using windows::wide;

std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') && path[path.size() - 2] != ':')
    path.pop_back();
  return path;
}

std::string envFolder(const wchar_t* name) { return withoutTrailingSeparators(envValue(name)); }

bool exists(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// A system procedure looked up by name when first used, so that a run that never needs the
// library never loads it.
template <class F>
F systemProcedure(const wchar_t* library, const char* name) {
  HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Closes a handle when it goes out of scope.
struct Handle {
  HANDLE value = nullptr;
  explicit Handle(HANDLE h = nullptr) : value(h) {}
  ~Handle() {
    if (value && value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// A program name without a folder is looked for by CreateProcessW itself.
bool hasFolder(const std::string& program) { return program.find_first_of("\\/:") != std::string::npos; }

struct Started {
  bool ok = false;
  PROCESS_INFORMATION info{};
};

// Starts `program` with `args`, inheriting no handle (the server's sockets must not outlive us).
Started start(const std::string& program, const std::vector<std::string>& args, WORD show, DWORD flags) {
  Started started;
  if (program.empty()) return started;
  std::vector<std::wstring> wideArgs;
  for (const auto& arg : args) wideArgs.push_back(wide(arg));
  std::wstring application = wide(program);
  std::wstring line = windows::commandLine(application, wideArgs);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  started.ok = ::CreateProcessW(hasFolder(program) ? application.c_str() : nullptr, line.data(), nullptr, nullptr,
                                FALSE, flags | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                                &started.info) != 0;
  return started;
}

bool startDetached(const std::string& program, const std::vector<std::string>& args, WORD show) {
  Started started = start(program, args, show, 0);
  if (!started.ok) return false;
  ::CloseHandle(started.info.hThread);
  ::CloseHandle(started.info.hProcess);
  return true;
}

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

// ---- base locations ----

std::string homeDir() { return envFolder(L"USERPROFILE"); }
std::string configBase() { return envFolder(L"AppData"); }
std::string localDataBase() { return envFolder(L"LocalAppData"); }

std::string documentsBase() {
  using GetKnownFolder = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  using FreeTaskMemory = void(WINAPI*)(LPVOID);
  static const auto getKnownFolder = systemProcedure<GetKnownFolder>(L"shell32.dll", "SHGetKnownFolderPath");
  static const auto freeTaskMemory = systemProcedure<FreeTaskMemory>(L"ole32.dll", "CoTaskMemFree");
  if (!getKnownFolder) return {};
  PWSTR found = nullptr;
  HRESULT result = getKnownFolder(FOLDERID_Documents, 0, nullptr, &found);
  std::string path;
  if (result == S_OK && found) path = narrow(std::wstring_view(found, wcsnlen(found, 32768)));
  if (found && freeTaskMemory) freeTaskMemory(found);
  return withoutTrailingSeparators(path);
}

std::string tempDir() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return "C:\\Windows\\Temp";
  return withoutTrailingSeparators(narrow(std::wstring_view(buffer, length)));
}

// ---- desktop calls ----

std::string edgePath() {
  for (const wchar_t* base : {L"ProgramFiles(x86)", L"ProgramFiles", L"LocalAppData"}) {
    std::string folder = envFolder(base);
    if (folder.empty()) continue;
    std::string candidate = folder + "\\Microsoft\\Edge\\Application\\msedge.exe";
    if (exists(candidate)) return candidate;
  }
  return {};
}

bool openApp(const std::string& address, int width, int height, bool fallback, const std::string& profileDir) {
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

// ---- a program that is waited for ----

RunResult runAndWait(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds limit, const std::function<bool()>& finished,
                     const std::vector<std::string>&) {
  RunResult result;
  // Everything the program starts joins its job, and ends with it: when the job is ended below,
  // and when this process ends while the job's handle is still open.
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.value) return result;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job.value, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  // Suspended until it is in the job, so not even its first child escapes.
  Started started = start(program, args, SW_HIDE, CREATE_SUSPENDED | CREATE_NO_WINDOW);
  if (!started.ok) return result;
  Handle process(started.info.hProcess), thread(started.info.hThread);
  if (!::AssignProcessToJobObject(job.value, process.value)) {
    ::TerminateProcess(process.value, 1);
    return result;
  }
  ::ResumeThread(thread.value);
  result.started = true;

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  auto nextAsk = Clock::now() + 500ms;
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) {
      result.timedOut = true;
      break;
    }
    if (finished && now >= nextAsk) {
      nextAsk = now + 500ms;
      if (finished()) break;
    }
    auto step = std::min(deadline, finished ? nextAsk : deadline) - now;
    auto stepMs = std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(step).count(), 1, 500);
    if (::WaitForSingleObject(process.value, static_cast<DWORD>(stepMs)) == WAIT_OBJECT_0) break;
  }
  ::TerminateJobObject(job.value, 1);
  return result;
}

std::size_t raiseOpenFileLimit() { return 0; }  // Windows sets no such limit on handles or sockets

bool runningAsAdmin() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  Handle owned(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
}

std::vector<std::string> browserLeadArguments() { return {}; }

// ---- texts that name what this system has ----

PdfMessages pdfMessages() {
  return {"לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. "
          "אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".",
          "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\"."};
}

// ---- the reminder at log-in ----

std::string selfPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD got = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    if (got < path.size()) {
      path.resize(got);
      return narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

bool startProgram(const std::string& program, const std::vector<std::string>& args) {
  return startDetached(program, args, SW_SHOWNORMAL);
}

}  // namespace platform
