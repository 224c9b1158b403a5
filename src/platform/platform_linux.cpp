// Linux implementation of the platform layer: XDG base folders, a Chromium-family browser, the
// desktop's opener and file manager, and programs started without a shell.
#include "platform/platform.h"
#include "platform/posix_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

namespace {

using namespace std::chrono_literals;

// ---- environment and folders ----

std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// XDG variables count only when they hold an absolute path.
std::string absoluteEnvValue(const char* name) {
  std::string value = envValue(name);
  return !value.empty() && value.front() == '/' ? value : std::string();
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string underHome(const char* rest) {
  std::string home = homeDir();
  return home.empty() ? std::string() : withoutTrailingSlashes(home) + rest;
}

// The value of one line of user-dirs.dirs ("$HOME/Documents" or an absolute path, usually in
// double quotes with backslash escapes); empty when it is neither.
std::string userDirValue(std::string_view raw) {
  std::string value;
  if (!raw.empty() && raw.front() == '"') {
    for (size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      value += raw[i];
    }
  } else {
    value = std::string(raw.substr(0, raw.find_first_of(" \t#")));
  }
  for (std::string_view homeMark : {"$HOME", "${HOME}"}) {
    if (value.compare(0, homeMark.size(), homeMark) == 0 &&
        (value.size() == homeMark.size() || value[homeMark.size()] == '/')) {
      std::string home = homeDir();
      if (home.empty()) return {};
      return withoutTrailingSlashes(withoutTrailingSlashes(home) + value.substr(homeMark.size()));
    }
  }
  return !value.empty() && value.front() == '/' ? withoutTrailingSlashes(value) : std::string();
}

std::string documentsFromUserDirs() {
  std::string config = configBase();
  if (config.empty()) return {};
  std::ifstream file(config + "/user-dirs.dirs");
  std::string line, found;
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR";
  while (std::getline(file, line)) {
    std::string_view rest(line);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (rest.substr(0, key.size()) != key) continue;
    rest.remove_prefix(key.size());
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (rest.empty() || rest.front() != '=') continue;
    rest.remove_prefix(1);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    // As when the file is read by the shell, the last assignment counts.
    if (std::string value = userDirValue(rest); !value.empty()) found = value;
  }
  return found;
}

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Full path of `name` on PATH (only its absolute entries), or empty text.
std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
  std::string path = envValue("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = withoutTrailingSlashes(dir) + "/" + name;
      if (isExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// ---- starting programs ----

// Everything a new process needs, made before fork so that the child itself calls only
// async-signal-safe functions.
struct Launch {
  std::string program;  // full path
  std::vector<std::string> args;
  std::vector<char*> argv;
  struct sigaction defaultAction {};
  int fdLimit = 1024;
  std::vector<std::string> environment;  // this process's, with the additions; empty: as it is
  std::vector<char*> envp;

  Launch(std::string programPath, std::vector<std::string> arguments, const std::vector<std::string>& added = {})
      : program(std::move(programPath)), args(std::move(arguments)) {
    argv.push_back(program.data());
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (!added.empty()) {
      auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
      for (char** entry = environ; *entry; ++entry) {
        const std::string_view name = nameOf(*entry);
        if (std::none_of(added.begin(), added.end(), [&](const std::string& a) { return nameOf(a) == name; }))
          environment.emplace_back(*entry);
      }
      environment.insert(environment.end(), added.begin(), added.end());
      for (auto& entry : environment) envp.push_back(entry.data());
      envp.push_back(nullptr);
    }
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      fdLimit = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
  }
  // argv points into the strings above.
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;
};

enum class Detach { ownSession, ownGroup };

// In a child just forked: standard streams on /dev/null, no other descriptor inherited (the
// server's sockets must not outlive the program), default signals, then the program. On
// failure the error number goes to `reportFd` (closed on exec, so the parent reads nothing
// when the program started).
[[noreturn]] void becomeProgram(const Launch& launch, int reportFd, Detach detach) {
  if (detach == Detach::ownSession) ::setsid();
  else ::setpgid(0, 0);

  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &launch.defaultAction, nullptr);

  int report = ::fcntl(reportFd, F_DUPFD_CLOEXEC, 3);
  if (report < 0) report = reportFd;
  int null = ::open("/dev/null", O_RDWR);
  if (null < 0) {
    int error = errno;
    [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
    ::_exit(127);
  }
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  if (report != 3) {
    ::dup3(report, 3, O_CLOEXEC);
    report = 3;
  }
  if (::close_range(4, ~0U, 0) != 0)
    for (int fd = 4; fd < launch.fdLimit; ++fd) ::close(fd);

  ::execve(launch.program.c_str(), launch.argv.data(), launch.envp.empty() ? environ : launch.envp.data());
  int error = errno;
  [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// True when the child behind `reportFd` reached its program (the pipe closed with nothing in it).
bool programStarted(int reportFd) {
  int error = 0;
  ssize_t got;
  do got = ::read(reportFd, &error, sizeof error);
  while (got < 0 && errno == EINTR);
  ::close(reportFd);
  return got == 0;
}

void reap(pid_t pid, int* status = nullptr) {
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

// Starts a program that outlives us: in a session of its own, not waited for. It runs as a
// grandchild whose parent ends at once and is reaped here, so no zombie stays behind.
bool startDetached(const std::string& program, std::vector<std::string> args) {
  if (program.empty()) return false;
  Launch launch(program, std::move(args));
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t middle = ::fork();
  if (middle == 0) {
    pid_t grandchild = ::_Fork();
    if (grandchild == 0) becomeProgram(launch, report[1], Detach::ownSession);
    if (grandchild < 0) {
      int error = errno;
      [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  if (middle < 0) {
    ::close(report[0]);
    return false;
  }
  reap(middle);
  return programStarted(report[0]);
}

struct WaitedRun {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // when it ended by itself
};

// Waits until the process ends, `limit` passes, or `finished` says true (asked about twice a
// second). Returns how it ended; the process itself is not reaped here.
enum class RunEnd { exited, timedOut, finished };
RunEnd waitForEnd(pid_t pid, std::chrono::milliseconds limit, const std::function<bool()>& finished) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  auto nextAsk = Clock::now() + 500ms;
  // A descriptor that becomes readable when the process ends; without one, wake every 20 ms.
  int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  RunEnd end = RunEnd::exited;
  for (;;) {
    siginfo_t info{};
    int waited = ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
    if ((waited == 0 && info.si_pid == pid) || (waited < 0 && errno == ECHILD)) break;
    auto now = Clock::now();
    if (now >= deadline) {
      end = RunEnd::timedOut;
      break;
    }
    if (finished && now >= nextAsk) {
      nextAsk = now + 500ms;
      if (finished()) {
        end = RunEnd::finished;
        break;
      }
    }
    auto step = std::min(deadline, finished ? nextAsk : deadline) - now;
    int stepMs = static_cast<int>(std::clamp<long long>(
        std::chrono::ceil<std::chrono::milliseconds>(step).count(), 1, pidFd >= 0 ? 500 : 20));
    if (pidFd >= 0) {
      pollfd watch{pidFd, POLLIN, 0};
      ::poll(&watch, 1, stepMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
  }
  if (pidFd >= 0) ::close(pidFd);
  return end;
}

// Runs a program in a process group of its own and waits for it (see runAndWait). Whatever
// way it ends, the whole group is killed afterwards, so nothing it started stays behind.
WaitedRun runWaited(const std::string& program, std::vector<std::string> args, std::chrono::milliseconds limit,
                    const std::function<bool()>& finished, const std::vector<std::string>& environment = {}) {
  WaitedRun run;
  if (program.empty()) return run;
  Launch launch(program, std::move(args), environment);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return run;
  pid_t pid = ::fork();
  if (pid == 0) becomeProgram(launch, report[1], Detach::ownGroup);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return run;
  }
  ::setpgid(pid, pid);  // also done by the child; whichever comes first
  run.started = programStarted(report[0]);
  if (!run.started) {
    reap(pid);
    return run;
  }
  // The ended process stays unreaped until the group is killed, so its id (the group's) cannot
  // be given to another process meanwhile.
  RunEnd end = waitForEnd(pid, limit, finished);
  ::kill(-pid, SIGKILL);
  int status = 0;
  reap(pid, &status);
  run.timedOut = end == RunEnd::timedOut;
  if (end == RunEnd::exited && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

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

// ---- base locations ----

std::string homeDir() {
  if (std::string home = envValue("HOME"); !home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string configBase() {
  if (std::string base = absoluteEnvValue("XDG_CONFIG_HOME"); !base.empty()) return withoutTrailingSlashes(base);
  return underHome("/.config");
}

std::string localDataBase() {
  if (std::string base = absoluteEnvValue("XDG_DATA_HOME"); !base.empty()) return withoutTrailingSlashes(base);
  return underHome("/.local/share");
}

std::string documentsBase() {
  if (std::string documents = documentsFromUserDirs(); !documents.empty()) return documents;
  return underHome("/Documents");
}

std::string tempDir() {
  if (std::string temp = absoluteEnvValue("TMPDIR"); !temp.empty()) return withoutTrailingSlashes(temp);
  return "/tmp";
}

// ---- desktop calls ----

std::string edgePath() {
  if (isExecutableFile("/opt/microsoft/msedge/msedge")) return "/opt/microsoft/msedge/msedge";
  for (const char* name : {"microsoft-edge", "microsoft-edge-stable", "google-chrome", "google-chrome-stable",
                           "chromium", "chromium-browser"}) {
    if (std::string found = findProgram(name); !found.empty()) return found;
  }
  return {};
}

bool openApp(const std::string& address, int width, int height, bool fallback, const std::string& profileDir) {
  // Without a display a browser can show no window, and the opener might start a text-mode one.
  if (!hasDisplay()) return false;
  if (std::string browser = edgePath(); !browser.empty()) {
    // The window size stays the last argument.
    std::vector<std::string> args = browserLeadArguments();
    args.push_back("--app=" + address);
    if (!profileDir.empty()) args.push_back("--user-data-dir=" + profileDir);
    args.insert(args.end(), {"--no-first-run",
                             "--no-default-browser-check", "--disable-features=Translate",
                             "--autoplay-policy=no-user-gesture-required",
                             "--window-size=" + std::to_string(width) + "," + std::to_string(height)});
    if (startDetached(browser, std::move(args))) return true;
  }
  return fallback && openWithDesktop(address);
}

void openBrowser(const std::string& address) { openWithDesktop(address); }

void openFile(const std::string& path) { openWithDesktop(path); }

void selectInFolder(const std::string& path) {
  // The D-Bus call is waited for to learn whether a file manager answered; that wait happens on
  // a thread of its own so the caller returns at once.
  std::thread([path] {
    if (showItemOverDBus(fileUri(path))) return;
    openWithDesktop(std::filesystem::path(path).parent_path().string());
  }).detach();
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

// ---- a program that is waited for ----

std::string selfPath() {
  std::error_code error;
  std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return {};
  // A program replaced on the disk while it runs (a package upgrade) is named with this mark; the
  // path itself names the new one.
  constexpr std::string_view replaced = " (deleted)";
  if (self.size() > replaced.size() && self.compare(self.size() - replaced.size(), replaced.size(), replaced) == 0)
    self.resize(self.size() - replaced.size());
  return self;
}

bool startProgram(const std::string& program, const std::vector<std::string>& args) {
  return startDetached(program, args);
}

RunResult runAndWait(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds limit, const std::function<bool()>& finished,
                     const std::vector<std::string>& environment) {
  WaitedRun run = runWaited(findProgram(program), args, limit, finished, environment);
  RunResult result;
  result.started = run.started;
  result.timedOut = run.timedOut;
  return result;
}

std::size_t raiseOpenFileLimit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
  if (files.rlim_cur < files.rlim_max) {
    rlimit raised = files;
    raised.rlim_cur = files.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
  }
  return files.rlim_cur == RLIM_INFINITY ? 0 : static_cast<std::size_t>(files.rlim_cur);
}

bool runningAsAdmin() { return ::geteuid() == 0; }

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
