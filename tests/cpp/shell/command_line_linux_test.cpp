// The built program's arguments from a terminal: --version and --help print and end at once,
// without serving or opening a window; an argument it does not know gets the usage and code 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::waitExit;

class CommandLineWholeProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bin = home.path + "/bin";
    std::filesystem::create_directories(bin);
    windows = home.path + "/windows.log";
    // A browser and an opener that record being started: none may be.
    for (const char* name : {"chromium", "xdg-open", "gio"})
      testing_support::writeFile(bin + "/" + name, "#!/bin/sh\necho \"$0 $*\" >> '" + windows + "'\n", true);
    env = {{"HOME", home.path}, {"XDG_CONFIG_HOME", home.path + "/config"}, {"XDG_DATA_HOME", home.path + "/data"},
           {"PATH", bin}, {"DISPLAY", ":0"}};
  }

  struct Ran {
    std::optional<int> code;
    std::string out, err;
  };
  // Runs the program with one argument, its output and error into files.
  Ran run(const std::string& argument) {
    const std::string out = home.path + "/out", err = home.path + "/err";
    const pid_t pid = testing_support::spawn(
        "/bin/sh", {"-c", "exec \"$0\" \"$1\" >\"$2\" 2>\"$3\"", TOLVIK_BIN, argument, out, err}, env);
    Ran ran;
    ran.code = waitExit(pid, 5s);
    if (!ran.code) testing_support::killChild(pid);
    ran.out = readFile(out);
    ran.err = readFile(err);
    return ran;
  }

  testing_support::TempDir home;
  std::string windows;
  std::map<std::string, std::string> env;
};

TEST_F(CommandLineWholeProcess, VersionAndHelpPrintAndEndWithoutAWindow) {
  const Ran version = run("--version");
  ASSERT_EQ(version.code, std::optional<int>(0)) << "it should end at once";
  EXPECT_EQ(version.out, "Tolvik 1.0.0\n");
  EXPECT_EQ(version.err, "");

  const Ran help = run("--help");
  ASSERT_EQ(help.code, std::optional<int>(0));
  for (const char* named : {"tolvik --remind", "tolvik --version", "tolvik --help"})
    EXPECT_NE(help.out.find(named), std::string::npos) << named << " in:\n" << help.out;
  EXPECT_EQ(help.err, "");

  const Ran unknown = run("--frobnicate");
  ASSERT_EQ(unknown.code, std::optional<int>(2));
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err.rfind("Tolvik: אפשרות לא מוכרת: --frobnicate\n", 0), 0u) << unknown.err;
  EXPECT_NE(unknown.err.find("tolvik --help"), std::string::npos) << "with the usage";

  // The window opener runs 150 ms after start; give a wrongly started server the time to reach it.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(readFile(windows), "");
}

}  // namespace
