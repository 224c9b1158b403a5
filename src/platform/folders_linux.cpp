// Linux: the XDG base folders and the user's Documents folder.
#include "platform/folders.h"
#include "platform/posix_support.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace platform {

// An unset variable and one set to nothing both give empty text, so callers need only test for
// empty.
std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// "/srv/data//" becomes "/srv/data", while "/" and "//" both end as "/": the last character is
// kept, so the root never turns into empty text.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

namespace {

// XDG variables count only when they hold an absolute path.
std::string absoluteEnvValue(const char* name) {
  std::string value = envValue(name);
  return !value.empty() && value.front() == '/' ? value : std::string();
}

// `rest` brings its own leading slash. An unknown home gives empty text, not a path from the root
// such as "/.config".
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
      // The character after a backslash is taken as it stands, so an escaped quote doesn't end the
      // value.
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      value += raw[i];
    }
  } else {
    value = std::string(raw.substr(0, raw.find_first_of(" \t#")));
  }
  for (std::string_view homeMark : {"$HOME", "${HOME}"}) {
    // The mark must be a whole path step: "$HOME/Documents" with the home "/srv/u/" gives
    // "/srv/u/Documents", but "$HOMEWORK/x" doesn't match and is turned down below as not
    // absolute.
    if (value.compare(0, homeMark.size(), homeMark) == 0 &&
        (value.size() == homeMark.size() || value[homeMark.size()] == '/')) {
      std::string home = homeDir();
      if (home.empty()) return {};
      return withoutTrailingSlashes(withoutTrailingSlashes(home) + value.substr(homeMark.size()));
    }
  }
  return !value.empty() && value.front() == '/' ? withoutTrailingSlashes(value) : std::string();
}

// Looks in configBase(), so XDG_CONFIG_HOME decides which file is read. When the file can't be
// opened the loop never runs, and the empty result sends documentsBase to its fallback.
std::string documentsFromUserDirs() {
  std::string config = configBase();
  if (config.empty()) return {};
  std::ifstream file(config + "/user-dirs.dirs");
  std::string line, found;
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR";
  while (std::getline(file, line)) {
    std::string_view rest(line);
    // On a blank line the search gives npos; min cuts that to the length of the view, as
    // remove_prefix must not go past the end.
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (rest.substr(0, key.size()) != key) continue;
    rest.remove_prefix(key.size());
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    // This also drops longer names that begin with the key: after "XDG_DOCUMENTS_DIR" in
    // "XDG_DOCUMENTS_DIR_2=" comes "_", not "=".
    if (rest.empty() || rest.front() != '=') continue;
    rest.remove_prefix(1);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    // As when the file is read by the shell, the last assignment counts.
    if (std::string value = userDirValue(rest); !value.empty()) found = value;
  }
  return found;
}

}  // namespace

std::string homeDir() {
  if (std::string home = envValue("HOME"); !home.empty()) return home;
  // sysconf gives -1 when it knows no limit, hence the fixed size. The entry's texts lie in
  // `buffer`, so pw_dir is copied into the returned string before the buffer goes.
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

}  // namespace platform
