#pragma once
// The program's few arguments.
#include <string>
#include <string_view>
#include <vector>

namespace tolvik {

enum class Command {
  window,   // no argument: serve and open the window (or one more window on the running copy)
  remind,   // --remind: the check at log-in
  version,  // --version: print the version and end
  help,     // --help: print the usage and end
  unknown,  // anything else: the usage on standard error, exit code 2
};

Command commandFor(const std::vector<std::string_view>& args);

std::string versionText();  // "Tolvik 1.0.0" and a line break
std::string usageText();    // a few lines that name every argument

// Runs a command that only prints (version, help, unknown) and gives the exit code.
int printCommand(Command command, const std::vector<std::string_view>& args);

}  // namespace tolvik
