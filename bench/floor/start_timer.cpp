// Start-up times, alternated in one run: each round runs every command once, in turn.
//   exit:COMMAND   from exec to the end of the process (the floor: /bin/true)
//   serve:COMMAND  from exec to the first byte of GET / on 127.0.0.1:47955; then the process is
//                  killed and the port waited free
// COMMAND is a program and its arguments separated by spaces, after any NAME=VALUE words, which
// are added to that command's environment. Prints min, median and max in ms.
// With -c, the commands run on the listed processors (as under taskset -c) and the timer itself
// polls from the processor given with -p, so that it takes no time from them.
// Usage: start_timer [-c CPU,CPU...] [-p CPU] ROUNDS KIND:COMMAND...
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

cpu_set_t childCpus, timerCpus;
bool pinned = false;

cpu_set_t cpuList(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) CPU_SET(std::atoi(item.c_str()), &set);
  return set;
}

struct Command {
  bool serves = false;
  std::string text;
  std::vector<std::string> args;
  std::vector<std::string> env;  // the timer's environment, with the command's own settings in place
  std::vector<double> ms;
};

pid_t start(Command& command) {
  std::vector<char*> argv;
  for (auto& a : command.args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : command.env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (pinned) sched_setaffinity(0, sizeof childCpus, &childCpus);  // the child inherits it
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (pinned) sched_setaffinity(0, sizeof timerCpus, &timerCpus);
  return pid;
}

int connectToPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(47955);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

// Polls until the server takes the connection, asks for "/" and waits for the first byte.
bool firstByte() {
  const int fd = connectToPort();
  if (fd < 0) return false;
  const char request[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1:47955\r\n\r\n";
  char byte;
  const bool got = write(fd, request, sizeof request - 1) == sizeof request - 1 && read(fd, &byte, 1) == 1;
  close(fd);
  return got;
}

double run(Command& command) {
  const auto began = Clock::now();
  const pid_t pid = start(command);
  if (command.serves) {
    while (!firstByte()) {
    }
  }
  const auto ended = command.serves ? Clock::now() : Clock::time_point{};
  if (command.serves) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = command.serves ? ended : Clock::now();
  if (command.serves) {
    for (int fd; (fd = connectToPort()) >= 0;) {
      close(fd);
      usleep(1000);
    }
  }
  return std::chrono::duration<double, std::milli>(end - began).count();
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  std::string children = "", timer = "";
  for (; first + 1 < argc && argv[first][0] == '-'; first += 2)
    (std::string(argv[first]) == "-c" ? children : timer) = argv[first + 1];
  if (!children.empty()) {
    childCpus = cpuList(children);
    sched_getaffinity(0, sizeof timerCpus, &timerCpus);
    if (!timer.empty()) timerCpus = cpuList(timer);
    pinned = true;
  }
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: %s [-c CPU,CPU...] [-p CPU] ROUNDS KIND:COMMAND...\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[first]);
  std::vector<Command> commands;
  for (int i = first + 1; i < argc; ++i) {
    Command c;
    std::string spec = argv[i];
    const auto colon = spec.find(':');
    c.serves = spec.substr(0, colon) == "serve";
    c.text = spec.substr(colon + 1);
    std::istringstream words(c.text);
    for (char** e = environ; *e; ++e) c.env.push_back(*e);
    for (std::string w; words >> w;) {
      if (c.args.empty() && w.find('=') != std::string::npos) {
        const std::string name = w.substr(0, w.find('=') + 1);
        std::erase_if(c.env, [&](const std::string& e) { return e.starts_with(name); });
        c.env.push_back(w);
      } else {
        c.args.push_back(w);
      }
    }
    commands.push_back(std::move(c));
  }
  for (auto& c : commands) run(c);  // one warm-up each
  for (int r = 0; r < rounds; ++r)
    for (auto& c : commands) c.ms.push_back(run(c));
  for (auto& c : commands) {
    std::sort(c.ms.begin(), c.ms.end());
    std::printf("  %-60s min %6.2f  median %6.2f  max %6.2f ms\n", c.text.c_str(), c.ms.front(), c.ms[c.ms.size() / 2],
                c.ms.back());
  }
}
