// The built program where no window can be opened (no display, or no browser or opener that
// starts): it says on standard error which address to open, once, and still ends when idle.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "shell/lifetime.h"
#include "support/http_client.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::waitExit;

const std::string mainAddress = "http://127.0.0.1:47955/";

bool preferredPortFree() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(47955);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return bound;
}

class NoWindowWholeProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!preferredPortFree()) GTEST_SKIP() << "port 47955 is in use on this machine";
    bin = home.path + "/bin";
    std::filesystem::create_directories(bin);
    env = {{"HOME", home.path},
           {"XDG_CONFIG_HOME", home.path + "/config"},
           {"XDG_DATA_HOME", home.path + "/data"},
           {"PATH", bin},
           {"DISPLAY", ""},
           {"WAYLAND_DISPLAY", ""}};
  }
  void TearDown() override {
    for (pid_t p : children) testing_support::killChild(p);
  }

  // Starts the program (or another build of it) with its standard error going to `errFile` (the shell execs into it, so
  // the pid is the program's).
  pid_t start(const std::string& errFile, const char* binary = TOLVIK_BIN) {
    const pid_t pid = testing_support::spawn("/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", binary, errFile}, env);
    children.push_back(pid);
    return pid;
  }

  // A program named `name` on PATH that records being run and does what `body` says.
  void program(const std::string& name, const std::string& body) {
    testing_support::writeFile(bin + "/" + name, body, true);
  }

  // Waits until `file` holds a whole line, and gives all of it.
  static std::string awaitLine(const std::string& file, std::chrono::milliseconds limit = 8000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string text;
    while ((text = readFile(file)).find('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    return text;
  }

  static std::string expectedLine(const std::string& address) {
    return "Tolvik: לא נפתח חלון. פתחו בדפדפן את הכתובת " + address +
           " — בלי חלון שפותח אותה, Tolvik נסגרת מעצמה אחרי 45 שניות.\n";
  }

  testing_support::TempDir home;
  std::string bin;
  std::map<std::string, std::string> env;
  std::vector<pid_t> children;
};

TEST_F(NoWindowWholeProcess, EveryBrowserAndOpenerFailingToStartGivesTheAddressLine) {
  env["DISPLAY"] = ":0";
  // Found on PATH, but none can be run.
  for (const char* name : {"chromium", "xdg-open", "gio"}) program(name, "#!/nonexistent/interpreter\n");
  const std::string err = home.path + "/first.err";
  start(err);
  EXPECT_EQ(awaitLine(err), expectedLine(mainAddress));
  testing_support::HttpRequest page;
  page.url = mainAddress;
  EXPECT_NE(testing_support::send(page).body.find("data-app=\"VorlenTolvik\""), std::string::npos)
      << "it serves all the same";

  // With a browser that starts, the same start says nothing.
  testing_support::killChild(children.back());
  const std::string windows = home.path + "/windows.log";
  // A browser whose window loads the page.
  program("chromium", "#!/bin/sh\necho \"$*\" >> '" + windows + "'\n/usr/bin/curl -s -o /dev/null " + mainAddress + "\n");
  const std::string quiet = home.path + "/quiet.err";
  start(quiet);
  const auto end = std::chrono::steady_clock::now() + 8s;
  while (readFile(windows).empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  ASSERT_NE(readFile(windows).find("--app=" + mainAddress), std::string::npos);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(readFile(quiet), "");
}

TEST_F(NoWindowWholeProcess, ABrowserThatEndsAtOnceGivesTheAddressToTheOpenerElseToTheUser) {
  env["DISPLAY"] = ":0";
  const std::string calls = home.path + "/calls.log";
  auto recorder = [&](const char* name, const std::string& then = "") {
    program(name, "#!/bin/sh\nprintf '%s' \"" + std::string(name) + " $*\" >> '" + calls + "'\necho >> '" + calls +
                      "'\n" + then);
  };
  // A browser that starts and fails at once, as Ubuntu's snap does with a profile under ~/.local/share.
  recorder("chromium", "exit 1\n");
  recorder("xdg-open");
  const std::string err = home.path + "/opener.err";
  start(err);
  auto awaitCall = [&](const std::string& prefix) {
    const auto end = std::chrono::steady_clock::now() + 8s;
    while (readFile(calls).find("\n" + prefix) == std::string::npos && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    return readFile(calls).find("\n" + prefix) != std::string::npos;
  };
  ASSERT_TRUE(awaitCall("xdg-open " + mainAddress + "\n")) << readFile(calls);
  const std::string first = readFile(calls).substr(0, readFile(calls).find('\n'));
  EXPECT_EQ(first.rfind("chromium ", 0), 0u) << "the browser first: " << first;
  EXPECT_NE(first.find(" --app=" + mainAddress + " "), std::string::npos) << first;
  EXPECT_EQ(readFile(err), "") << "the default browser took the address";
  testing_support::killChild(children.back());

  // No opener either: the address line, and the address in a box of the desktop.
  std::filesystem::remove(calls);
  program("xdg-open", "#!/nonexistent/interpreter\n");
  recorder("zenity");
  const std::string lost = home.path + "/lost.err";
  start(lost);
  EXPECT_EQ(awaitLine(lost), expectedLine(mainAddress));
  ASSERT_TRUE(awaitCall("zenity ")) << readFile(calls);
  const std::string text = expectedLine(mainAddress).substr(std::string("Tolvik: ").size());
  EXPECT_NE(readFile(calls).find("zenity --info --no-markup --title=Tolvik --text=" + text), std::string::npos)
      << readFile(calls);
}

TEST_F(NoWindowWholeProcess, WithoutADisplayTheAddressIsGivenAndTheProgramStillEndsWhenIdle) {
  // A browser that would record being started: without a display it must not be.
  const std::string started = home.path + "/started.log";
  for (const char* name : {"chromium", "xdg-open", "gio"}) program(name, "#!/bin/sh\necho \"$0\" >> '" + started + "'\n");
  const std::string err = home.path + "/first.err";
  // The short-limits build, so that the idle end comes after seconds.
  const pid_t first = start(err, TOLVIK_SHORT_BIN);
  EXPECT_EQ(awaitLine(err), expectedLine(mainAddress));

  // A second copy hands over to the first, and gives the same line for it.
  const std::string secondErr = home.path + "/second.err";
  const pid_t second = start(secondErr, TOLVIK_SHORT_BIN);
  EXPECT_EQ(waitExit(second, 5000ms), 0);
  const auto lastRequest = std::chrono::steady_clock::now();  // the second copy's probe
  EXPECT_EQ(readFile(secondErr), expectedLine(mainAddress));
  EXPECT_EQ(readFile(err), expectedLine(mainAddress)) << "one line only";
  EXPECT_EQ(readFile(started), "");

  const auto code = waitExit(first, 60s);
  const auto idle = std::chrono::steady_clock::now() - lastRequest;
  ASSERT_TRUE(code.has_value()) << "still running a minute after its last request";
  EXPECT_EQ(*code, 0);
  // The second copy's probe came a moment before it ended.
  EXPECT_GE(idle, tolvik::shortIdleLimits.idle - 500ms);
  EXPECT_LE(idle, tolvik::shortIdleLimits.idle + tolvik::shortIdleLimits.interval + 1500ms);
}

}  // namespace
