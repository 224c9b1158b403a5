// The reminder at log-in on Linux: an XDG autostart entry in $XDG_CONFIG_HOME/autostart/ (else
// ~/.config/autostart/) that runs this program with --remind. It names the program in TryExec too,
// so desktops skip the entry once the program is gone.
#include <filesystem>
#include <string>

#include "platform/autostart.h"
#include "platform/durable_files.h"
#include "platform/folders.h"
#include "platform/posix_support.h"

namespace platform {
namespace {

constexpr const char* entryName = "example.tolvik.Tolvik-remind.desktop";

// A path as one quoted argument of Exec: inside double quotes, ", `, $ and \ take a backslash;
// "%" is doubled, since it starts a field code.
std::string execArgument(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// A value of a string key: a backslash is written as \\ (Exec's value is read this way too, after
// its own quoting).
std::string keyValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string entryPath() {
  std::string base = configBase();
  if (base.empty()) return {};
  return (std::filesystem::path(base) / "autostart" / entryName).string();
}

}  // namespace

bool loginStartPresent() {
  const std::string path = entryPath();
  std::error_code error;
  return !path.empty() && std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
         !error;
}

tolvik::Status setLoginStart(bool on, const std::string& program, const FileWriter& write) {
  const std::string path = entryPath();
  if (path.empty()) return tolvik::Failure{"no configuration folder"};
  if (!on) return removeFile(path);
  // A line break or a control character could end the key early; such a path gets no entry.
  for (unsigned char c : program)
    if (c < 0x20 || c == 0x7f) return tolvik::Failure{"the program's path cannot stand in a desktop entry"};
  if (program.empty() || program.front() != '/') return tolvik::Failure{"the program's path is not known"};
  const std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Tolvik\n"
      "Name[he]=טולביק\n"
      "Comment=Tells at log-in, with a notification, when tefillin or mezuzot are due for a check\n"
      "Comment[he]=מודיע בכניסה למחשב כשהגיע הזמן לבדוק תפילין או מזוזות\n"
      "Exec=" + keyValue(execArgument(program)) + " --remind\n"
      "TryExec=" + keyValue(program) + "\n"
      "Icon=" + std::string(desktopEntryId) + "\n"
      "Terminal=false\n"
      "NoDisplay=true\n";
  return write(path, text);
}

}  // namespace platform
