#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace platform {
namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
  int value = -1;
  ~Fd() {
    if (value >= 0) ::close(value);
  }
};

void reap(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// True when the process has ended (it is left unreaped) before `deadline`.
bool endsBy(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  Fd ended{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
  for (;;) {
    siginfo_t info{};
    const int waited = ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
    if ((waited == 0 && info.si_pid == pid) || (waited < 0 && errno == ECHILD)) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    // Without a process descriptor (an old kernel), look again every 10 ms.
    pollfd watch{ended.value, POLLIN, 0};
    if (ended.value >= 0) ::poll(&watch, 1, static_cast<int>(std::min<long long>(left, 60000)));
    else ::usleep(10000);
  }
}

}  // namespace

ChildAnswer runChild(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds limit, std::size_t maxBytes) {
  ChildAnswer answer;
  int ends[2];
  if (program.empty() || ::pipe2(ends, O_CLOEXEC) != 0) return answer;
  Fd reading{ends[0]}, writing{ends[1]};

  std::vector<std::string> argStrings;
  argStrings.reserve(args.size() + 1);
  argStrings.push_back(program);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Output into the pipe, nothing else of ours (the server's sockets must not reach the child),
  // default signals, and a process group of its own so that all it starts is killed with it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writing.value, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(writing.value);
  writing.value = -1;
  if (failed != 0) return answer;

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  answer.end = ChildAnswer::End::exited;
  char chunk[65536];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      answer.end = ChildAnswer::End::timedOut;
      break;
    }
    pollfd watch{reading.value, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t got = ::read(reading.value, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the child closed its output: it has ended, or is about to
    if (static_cast<std::size_t>(got) > maxBytes - answer.output.size()) {
      answer.end = ChildAnswer::End::tooLong;
      break;
    }
    answer.output.append(chunk, static_cast<std::size_t>(got));
  }
  // Output closed: it is ending, or hangs on without it. Wait for the end within the limit.
  if (answer.end == ChildAnswer::End::exited && !endsBy(pid, deadline)) answer.end = ChildAnswer::End::timedOut;
  // Its group is killed whatever way it ended; the child stays unreaped until then, so the
  // group's id cannot pass to another process meanwhile.
  ::kill(-pid, SIGKILL);
  int status = 0;
  reap(pid, status);
  if (answer.end != ChildAnswer::End::exited) {
    answer.output.clear();
    return answer;
  }
  if (WIFEXITED(status)) answer.exitCode = WEXITSTATUS(status);
  return answer;
}

bool writeToParent(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(1, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace platform
