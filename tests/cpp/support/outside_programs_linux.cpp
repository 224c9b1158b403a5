/*
 * Finds programs in three fixed folders and runs them directly, collecting both output streams
 * through one pipe.
 */
#include <sys/wait.h>
#include <unistd.h>

#include "support/outside_programs.h"

namespace testing_support {

std::string systemProgram(const std::string& name) {
  // The order matters: a program in /usr/local/bin wins over one of the same name in /usr/bin.
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

CommandResult run(const std::string& program, const std::vector<std::string>& args) {
  int pipeEnds[2];
  CommandResult result;
  if (::pipe(pipeEnds) != 0) return result;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeEnds[1], 1);
    ::dup2(pipeEnds[1], 2);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs a null pointer to mark the end of the arguments.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  char buffer[4096];
  // Reading to the end comes before waiting, since a child facing a full pipe could never exit.
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1; one that could not start the program
  // gives 127.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace testing_support
