#include "shell/command_line.h"

#include "common/identity.h"
#include "platform/terminal.h"

namespace tolvik {

Command commandFor(const std::vector<std::string_view>& args) {
  if (args.empty()) return Command::window;
  if (args.size() > 1) return Command::unknown;
  if (args[0] == "--remind") return Command::remind;
  if (args[0] == "--version") return Command::version;
  if (args[0] == "--help" || args[0] == "-h") return Command::help;
  return Command::unknown;
}

std::string versionText() { return std::string(appTitle) + " " + std::string(appVersion) + "\n"; }

std::string usageText() {
  return "שימוש: tolvik [--remind | --version | --help]\n"
         "  tolvik            פותחת את חלון התוכנה (וכשהיא כבר פתוחה: חלון נוסף)\n"
         "  tolvik --remind   הבדיקה בכניסה למחשב: הודעה כשיש פריטים שכדאי לבדוק, בלי חלון\n"
         "  tolvik --version  הגרסה\n"
         "  tolvik --help     ההסבר הזה\n";
}

int printCommand(Command command, const std::vector<std::string_view>& args) {
  switch (command) {
    case Command::version:
      platform::writeToTerminal(platform::Stream::output, versionText());
      return 0;
    case Command::help:
      platform::writeToTerminal(platform::Stream::output, usageText());
      return 0;
    default: {
      std::string said;
      for (std::string_view arg : args) said += (said.empty() ? "" : " ") + std::string(arg);
      platform::writeToTerminal(platform::Stream::error,
                                std::string(appTitle) + ": אפשרות לא מוכרת: " + said + "\n" + usageText());
      return 2;
    }
  }
}

}  // namespace tolvik
