// Tolvik: the register of scrolls that a scribe checks at intervals, as a small local web program.
#include <string_view>
#include <vector>

#include "shell/command_line.h"
#include "shell/page.h"
#include "shell/reminder.h"
#include "shell/startup.h"
#include "site/fetch_child.h"

int main(int argc, char** argv) {
  // The private arguments of the child that talks to the maker's site for the server.
  if (argc == 4 && std::string_view(argv[1]) == site::fetchChildArgument) return site::runFetchChild(argv[2], argv[3]);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  switch (const tolvik::Command command = tolvik::commandFor(args)) {
    case tolvik::Command::window:
      tolvik::run(tolvik::builtInTexts());
      return 0;
    case tolvik::Command::remind:
      // The check at log-in, which opens no window and serves nothing.
      return tolvik::remind(tolvik::builtInTexts());
    default:
      return tolvik::printCommand(command, args);
  }
}
