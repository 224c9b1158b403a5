// The base locations from HOME, the XDG variables and the user-dirs file.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/folders.h"
#include "support/stub_programs.h"

namespace platform_test {
namespace {

// Gives each test its own home folder under root and clears the variables that would override the
// defaults, so settings of the machine running the tests do not leak in.
class PlatformLocations : public StubPrograms {
 protected:
  void SetUp() override {
    StubPrograms::SetUp();
    home = (root / "home").string();
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) ::unsetenv(name);
  }
  std::string home;
};

// The three variables are read anew on each call: the expected values change within one process as
// the environment does.
TEST_F(PlatformLocations, XdgVariablesWhenSetAndAbsoluteElseUnderHome) {
  EXPECT_EQ(platform::homeDir(), home);
  EXPECT_EQ(platform::configBase(), home + "/.config");
  EXPECT_EQ(platform::localDataBase(), home + "/.local/share");
  EXPECT_EQ(platform::documentsBase(), home + "/Documents");
  EXPECT_EQ(platform::tempDir(), "/tmp");

  ::setenv("XDG_CONFIG_HOME", "/srv/conf/", 1);
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  ::setenv("TMPDIR", "/var/tmp", 1);
  // The trailing slash of "/srv/conf/" is dropped, so that callers can append "/name" without
  // doubling it.
  EXPECT_EQ(platform::configBase(), "/srv/conf");
  EXPECT_EQ(platform::localDataBase(), "/srv/data");
  EXPECT_EQ(platform::tempDir(), "/var/tmp");

  // Empty or relative values do not count.
  for (const char* value : {"", "relative/conf"}) {
    ::setenv("XDG_CONFIG_HOME", value, 1);
    ::setenv("XDG_DATA_HOME", value, 1);
    ::setenv("TMPDIR", value, 1);
    // The value is printed in quotes so that the empty one can be seen in a failure message.
    EXPECT_EQ(platform::configBase(), home + "/.config") << '"' << value << '"';
    EXPECT_EQ(platform::localDataBase(), home + "/.local/share");
    EXPECT_EQ(platform::tempDir(), "/tmp");
  }
}

TEST_F(PlatformLocations, HomeFromThePasswordEntryWithoutHome) {
  ::unsetenv("HOME");
  // The effective user counts here. The entry lies in static storage owned by the C library, so it
  // is not freed.
  struct passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(platform::homeDir(), entry->pw_dir);
  EXPECT_EQ(platform::configBase(), std::string(entry->pw_dir) + "/.config");
}

TEST_F(PlatformLocations, DocumentsFromTheUserDirsFile) {
  struct Case {
    std::string file;
    std::string documents;  // "~" stands for the home folder
  };
  // The last assignment wins, spaces around "=" are accepted, and both $HOME and ${HOME} expand.
  // "$HOMEWORK/x" must not be taken for $HOME followed by "WORK/x", and XDG_DOCUMENTS_DIRS is a
  // different key. Where no line gives an absolute path, the answer is Documents under home.
  const Case cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/מסמכים\"\n", "~/מסמכים"},
      {"# comment\n  XDG_DOCUMENTS_DIR = \"/data/my docs/\"\n", "/data/my docs"},
      {"XDG_DOCUMENTS_DIR=\"${HOME}/Docs \\\"x\\\"\"\n", "~/Docs \"x\""},
      {"XDG_DOCUMENTS_DIR=$HOME/Plain\n", "~/Plain"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Second\"\n", "~/Second"},
      {"#XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n", "~/Documents"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", "~/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", "~/Documents"},
      {"XDG_DOCUMENTS_DIRS=\"$HOME/Other\"\n", "~/Documents"},
      {"", "~/Documents"},
  };
  // Turns "~/Docs" into home + "/Docs" and leaves "/data/my docs" as it is.
  auto expand = [&](const std::string& path) { return path.rfind("~", 0) == 0 ? home + path.substr(1) : path; };
  for (const auto& c : cases) {
    // The file is replaced on each turn, so an answer remembered from the previous case would fail
    // the next one.
    writeFile(fs::path(home) / ".config" / "user-dirs.dirs", c.file);
    EXPECT_EQ(platform::documentsBase(), expand(c.documents)) << c.file;
  }

  // With XDG_CONFIG_HOME set, the file is read there.
  fs::path config = root / "conf";
  // Only the place of the file moves with XDG_CONFIG_HOME; $HOME inside it still means the home
  // folder.
  writeFile(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/FromXdg\"\n");
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(platform::documentsBase(), home + "/FromXdg");
}

TEST_F(PlatformLocations, EmptyWhenNothingNamesAHome) {
  // A user without a password entry and without HOME: callers get empty text and fall back.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user without a password entry";
  // Starts at an arbitrary number and counts up until a user id has no password entry.
  uid_t nobodyKnows = 54321;
  while (::getpwuid(nobodyKnows) != nullptr) ++nobodyKnows;
  ::unsetenv("HOME");
  // When root calls setuid there is no way back, so a child gives up the identity and the test
  // process keeps its own.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit code 2 means the switch of user failed, 1 a wrong location, 0 success. _exit leaves
    // without running the exit handlers inherited from the test process.
    if (::setuid(nobodyKnows) != 0) ::_exit(2);
    bool empty = platform::homeDir().empty() && platform::configBase().empty() &&
                 platform::localDataBase().empty() && platform::documentsBase().empty();
    ::_exit(empty && platform::tempDir() == "/tmp" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, hence the order. The printed status is
  // the raw one: exit code 1 shows as 256.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace platform_test
