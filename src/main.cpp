// Tolvik: the register of scrolls that a scribe checks at intervals, as a small local web program.
#include <string_view>

#include "shell/page.h"
#include "shell/reminder.h"
#include "shell/startup.h"
#include "site/fetch_child.h"

int main(int argc, char** argv) {
  // The private arguments of the child that talks to the maker's site for the server.
  if (argc == 4 && std::string_view(argv[1]) == site::fetchChildArgument) return site::runFetchChild(argv[2], argv[3]);
  // The one argument: the check at log-in, which opens no window and serves nothing.
  if (argc == 2 && std::string_view(argv[1]) == "--remind") return tolvik::remind(tolvik::builtInTexts());
  tolvik::run(tolvik::builtInTexts());
  return 0;
}
