// Linux: programs found on PATH and started without a shell, detached or waited for, and this
// process's own file, rights and limits.
#include "platform/processes.h"
#include "platform/posix_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <thread>

extern char** environ;

namespace platform {

using namespace std::chrono_literals;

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

namespace {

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

}  // namespace

namespace {

// In the middle process of a watched start (async-signal-safe calls only): waits up to `watchMs`
// for the program to end, and if it does, writes its wait status to `endedFd`.
void watchForEnd(pid_t program, long long watchMs, int endedFd) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(program, &status, WNOHANG);
    if (got == program) {
      [[maybe_unused]] auto written = ::write(endedFd, &status, sizeof status);
      return;
    }
    if (got < 0 && errno != EINTR) return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
    if (elapsed >= watchMs) return;
    ::poll(nullptr, 0, static_cast<int>(std::min<long long>(20, watchMs - elapsed)));
  }
}

}  // namespace

WatchedStart startWatched(const std::string& program, std::vector<std::string> args, std::chrono::milliseconds watch) {
  WatchedStart result;
  if (program.empty()) return result;
  Launch launch(program, std::move(args));
  const long long watchMs = std::max<long long>(0, watch.count());
  int report[2], ended[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return result;
  if (::pipe2(ended, O_CLOEXEC) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    return result;
  }
  pid_t middle = ::fork();
  if (middle == 0) {
    ::close(report[0]);
    ::close(ended[0]);
    pid_t grandchild = ::_Fork();
    if (grandchild == 0) becomeProgram(launch, report[1], Detach::ownSession);
    if (grandchild < 0) {
      int error = errno;
      [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
      ::_exit(0);
    }
    // The program's own copy closes when it starts; so the parent learns that it did. The watch
    // keeps no other descriptor of ours (the server's sockets must close with the server).
    ::close(report[1]);
    int endedFd = ended[1];
    if (watchMs > 0) {
      endedFd = ::dup2(ended[1], 3) == 3 ? 3 : ended[1];
      if (endedFd == 3 && ::close_range(4, ~0U, 0) != 0)
        for (int fd = 4; fd < launch.fdLimit; ++fd) ::close(fd);
    }
    watchForEnd(grandchild, watchMs, endedFd);
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(ended[1]);
  if (middle < 0) {
    ::close(report[0]);
    ::close(ended[0]);
    return result;
  }
  result.started = programStarted(report[0]);
  if (result.started && watchMs > 0) {
    int status = 0;
    ssize_t got;
    do got = ::read(ended[0], &status, sizeof status);
    while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof status)) {
      result.endedEarly = true;
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  ::close(ended[0]);
  reap(middle);
  return result;
}

bool startDetached(const std::string& program, std::vector<std::string> args) {
  return startWatched(program, std::move(args), std::chrono::milliseconds(0)).started;
}

namespace {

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

}  // namespace

WaitedRun runWaited(const std::string& program, std::vector<std::string> args, std::chrono::milliseconds limit,
                    const std::function<bool()>& finished, const std::vector<std::string>& environment) {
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

}  // namespace platform
