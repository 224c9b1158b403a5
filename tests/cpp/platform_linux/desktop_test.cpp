// The desktop calls against stub programs: browser choice and arguments, the default opener,
// showing a file in the file manager, the message box, and how programs are started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/desktop.h"
#include "platform/processes.h"
#include "support/stub_programs.h"

namespace platform_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A browser at this fixed path is chosen ahead of those on PATH, so a machine that has it cannot
// run these tests with stubs.
const char* const installedEdge = "/opt/microsoft/msedge/msedge";

// The arguments the browser should get, in their order. Tests compare the whole list, so an added,
// missing or moved argument fails them.
Arguments appArguments(bool asRoot, const std::string& address, const std::string& profile, const std::string& size) {
  Arguments args;
  // As root this comes before the others, so the first argument alone tells a root start from an
  // ordinary one.
  if (asRoot) args.push_back("--no-sandbox");
  for (std::string arg : {"--app=" + address, "--user-data-dir=" + profile, std::string("--no-first-run"),
                          std::string("--no-default-browser-check"), std::string("--disable-features=Translate"),
                          std::string("--autoplay-policy=no-user-gesture-required"),
                          std::string("--class=example.tolvik.Tolvik"), "--window-size=" + size})
    args.push_back(arg);
  return args;
}

// Fields of /proc/<pid>/stat after the command name: state, ppid, pgrp, session, ...
std::vector<std::string> procStat(pid_t pid) {
  // Gives an empty list when the text has no closing parenthesis, as when nothing could be read.
  // Callers check the size before they index.
  std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
  std::vector<std::string> fields;
  // The command name may itself hold spaces and parentheses, so the last one marks its end. From
  // "12 (a) b) S 1 12 12" the fields are S, 1, 12 and 12.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// Children of this process that have ended and were not reaped.
std::vector<pid_t> zombieChildren() {
  std::vector<pid_t> zombies;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    // Only the directories named by a number are processes; std::stoi below needs the digits.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto fields = procStat(std::stoi(name));
    // Z is the state of a process that has ended but was not waited for; the second field is its
    // parent's id. A process that vanished since the listing gives no fields and fails the size
    // check.
    if (fields.size() > 1 && fields[0] == "Z" && fields[1] == std::to_string(::getpid()))
      zombies.push_back(std::stoi(name));
  }
  return zombies;
}

class PlatformDesktop : public StubPrograms {
 protected:
  void SetUp() override {
    StubPrograms::SetUp();
    // A skip in SetUp keeps the test body from running and leaves this function at once, so
    // DISPLAY is not set then.
    if (fs::exists(installedEdge)) GTEST_SKIP() << "an installed Edge would be chosen over the stubs";
    ::setenv("DISPLAY", ":0", 1);  // a desktop to open windows on
  }
};

TEST_F(PlatformDesktop, BrowserIsTheFirstFoundInTheSearchOrder) {
  struct Case {
    std::vector<std::string> present;
    std::string chosen;
  };
  // Each row drops the browser chosen in the row before, so the next in the search order must take
  // over. The names are created from least to most preferred, so order of creation cannot explain
  // the choice.
  const Case cases[] = {
      {{"chromium-browser", "chromium", "google-chrome-stable", "google-chrome", "microsoft-edge-stable",
        "microsoft-edge"},
       "microsoft-edge"},
      {{"chromium-browser", "chromium", "google-chrome-stable", "google-chrome", "microsoft-edge-stable"},
       "microsoft-edge-stable"},
      {{"chromium-browser", "chromium", "google-chrome-stable", "google-chrome"}, "google-chrome"},
      {{"chromium-browser", "chromium", "google-chrome-stable"}, "google-chrome-stable"},
      {{"chromium-browser", "chromium"}, "chromium"},
      {{"chromium-browser"}, "chromium-browser"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    // The stubs of the row before would still be found, so the folder is emptied first.
    for (const auto& entry : fs::directory_iterator(bin)) fs::remove(entry.path());
    for (const auto& name : c.present) stub(name);
    EXPECT_EQ(platform::edgePath(), c.chosen.empty() ? "" : (bin / c.chosen).string()) << c.chosen;
  }
  // A file that cannot be run is no browser; a second folder on PATH is searched too.
  for (const auto& entry : fs::directory_iterator(bin)) fs::remove(entry.path());
  // Written without the execute permission, unlike the chromium in the second folder.
  writeFile(bin / "google-chrome", "#!/bin/sh\n");
  fs::path more = root / "more";
  fs::create_directories(more);
  writeFile(more / "chromium", "#!/bin/sh\n");
  fs::permissions(more / "chromium", fs::perms::owner_all);
  ::setenv("PATH", (bin.string() + "::relative:" + more.string()).c_str(), 1);
  // PATH also has an empty and a relative entry between the two folders; neither may end the
  // search before the last folder is reached.
  EXPECT_EQ(platform::edgePath(), (more / "chromium").string());
}

TEST_F(PlatformDesktop, AppWindowGetsExactlyTheWindowArgumentsWithTheSizeLast) {
  stub("chromium");
  stub("xdg-open");
  // Spaces, an apostrophe and double quotes in the path would split or change the argument if a
  // shell or a joined command line were in between.
  const std::string profile = "/home/u/.local/share/Vorlen Tolvik/it's \"window\"";
  platform::openApp("http://127.0.0.1:47955/", 1400, 900, true, profile);
  auto browser = awaitCalls("chromium");
  ASSERT_EQ(browser.size(), 1u);
  // The expected list depends on who runs the tests, since root adds --no-sandbox.
  EXPECT_THAT(browser[0], ElementsAreArray(appArguments(::geteuid() == 0, "http://127.0.0.1:47955/", profile,
                                                        "1400,900")));
  EXPECT_EQ(browser[0].back(), "--window-size=1400,900");
  EXPECT_THAT(callsAfterAPause("xdg-open"), IsEmpty()) << "the browser started, so no fallback";
}

TEST_F(PlatformDesktop, NoSandboxOnlyWhenRunningAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to compare both";
  stub("chromium");
  EXPECT_TRUE(platform::runningAsAdmin());
  platform::openApp("http://127.0.0.1:1/kit?auto=1&job=7", 1000, 800, false, "/p/print");
  ASSERT_EQ(awaitCalls("chromium").size(), 1u);
  EXPECT_EQ(calls("chromium")[0].front(), "--no-sandbox");

  // The same call from a process of an ordinary user.
  pid_t child = ::fork();
  // The child reports through its exit code: 2 when it could not change user, 3 when it still
  // counts as administrator, 0 when openApp was called.
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because a process that has given up root may no longer change
    // it. _exit ends the child without running the exit handlers it copied from the test program.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    if (platform::runningAsAdmin()) ::_exit(3);
    platform::openApp("http://127.0.0.1:1/", 1000, 800, false, "/p/window");
    ::_exit(0);
  }
  int status = 0;
  // Reaps the child as well, so it is not left as a zombie.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  auto browser = awaitCalls("chromium", 2);
  ASSERT_EQ(browser.size(), 2u);
  // Picks the call without --no-sandbox by its content, so the order of the two in the log does
  // not matter.
  int asUser = browser[0].front() == "--no-sandbox" ? 1 : 0;
  EXPECT_THAT(browser[asUser], ElementsAreArray(appArguments(false, "http://127.0.0.1:1/", "/p/window", "1000,800")));
}

TEST_F(PlatformDesktop, WithoutAUsableBrowserTheAddressGoesToTheDefaultOpener) {
  const std::string address = "http://127.0.0.1:47955/";
  stub("xdg-open");
  // The fourth argument asks for the fallback; with false, the lack of a browser must not start
  // the opener.
  platform::openApp(address, 1400, 900, false, "/p/window");
  EXPECT_THAT(callsAfterAPause("xdg-open"), IsEmpty()) << "no fallback asked for";

  platform::openApp(address, 1400, 900, true, "/p/window");
  EXPECT_THAT(awaitCalls("xdg-open"), ElementsAre(ElementsAre(address)));

  // A browser on PATH that cannot be started counts as none.
  writeFile(bin / "chromium", "#!/nonexistent/interpreter\n");
  fs::permissions(bin / "chromium", fs::perms::owner_all);
  // The file is executable and is found on PATH, but its interpreter does not exist, so the
  // failure shows only when it is started. The log is cumulative, hence two calls in the next
  // line.
  platform::openApp(address, 1400, 900, true, "/p/window");
  EXPECT_EQ(awaitCalls("xdg-open", 2).size(), 2u);
}

TEST_F(PlatformDesktop, AppWindowSaysWhetherAWindowCouldOpen) {
  const std::string address = "http://127.0.0.1:47955/";
  const std::string cannotRun = "#!/nonexistent/interpreter\n";
  // Makes a program that a search of PATH finds but that fails on starting, so a result based on
  // the search alone would be wrong.
  auto unstartable = [&](const std::string& name) {
    writeFile(bin / name, cannotRun);
    fs::permissions(bin / name, fs::perms::owner_all);
  };
  // Nothing on PATH at all, and programs on PATH that cannot be started.
  EXPECT_FALSE(platform::openApp(address, 1400, 900, true, "/p/window"));
  for (const char* name : {"chromium", "xdg-open", "gio"}) unstartable(name);
  EXPECT_FALSE(platform::openApp(address, 1400, 900, true, "/p/window"));
  // The opener counts only when the fallback is asked for.
  stub("gio");
  // gio can now be started, yet false is expected because the fallback was not asked for.
  EXPECT_FALSE(platform::openApp(address, 1400, 900, false, "/p/window"));
  EXPECT_TRUE(platform::openApp(address, 1400, 900, true, "/p/window"));
  // xdg-open is still the program that cannot be started, so this call also shows that its failure
  // leads on to gio.
  EXPECT_THAT(awaitCalls("gio"), ElementsAre(ElementsAre("open", address)));
  stub("chromium");
  EXPECT_TRUE(platform::openApp(address, 1400, 900, false, "/p/window"));
  EXPECT_EQ(awaitCalls("chromium").size(), 1u);

  // Without a display nothing is started, browser or opener.
  ::unsetenv("DISPLAY");
  // The empty string stands for no WAYLAND_DISPLAY at all, so the first round has no display of
  // either kind and the second has Wayland only.
  for (const char* wayland : {"", "wayland-0"}) {
    if (*wayland) ::setenv("WAYLAND_DISPLAY", wayland, 1);
    else ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(platform::openApp(address, 1400, 900, true, "/p/window"), *wayland != 0) << wayland;
  }
  // One call is from before the display was removed and one from the Wayland round.
  EXPECT_EQ(awaitCalls("chromium", 2).size(), 2u) << "only the Wayland call started it";
  ::setenv("DISPLAY", "", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(platform::openApp(address, 1400, 900, true, "/p/window")) << "an empty DISPLAY is none";
  EXPECT_EQ(callsAfterAPause("chromium").size(), 2u);
  // Still the single call from above: without a display the opener was not tried either, though
  // the fallback was asked for.
  EXPECT_EQ(calls("gio").size(), 1u);
}

// A browser that starts and ends at once (a snap whose sandbox refuses the profile): unless its
// page was asked for, the address goes to the default browser; with none, openApp says no window.
TEST_F(PlatformDesktop, ABrowserThatEndsAtOnceWithoutItsPageFallsBackToTheOpener) {
  using namespace std::chrono_literals;
  const std::string address = "http://127.0.0.1:47955/";
  struct Case {
    const char* what;
    std::string browser;              // the stub browser's body
    std::optional<bool> pageLoaded;   // nothing: not known
    bool fallsBack;
  };
  // A loaded page settles the matter whatever the exit code. Without one, a failed exit or a kill
  // leads to the opener. An exit code of 0 does so only when the page is known not to have come,
  // as the browser may have handed the address to an instance already running.
  const Case cases[] = {
      {"fails at once", "exit 1", false, true},
      {"fails at once, page not known", "exit 1", std::nullopt, true},
      {"killed at once", "kill -9 $$", std::nullopt, true},
      {"ends with 0 and no page comes", "exit 0", false, true},
      {"ends with 0, handing over: the page comes", "exit 0", true, false},
      {"ends with 0, page not known", "exit 0", std::nullopt, false},
      {"fails after loading the page", "exit 1", true, false},
      {"keeps running past the watch", "sleep 2", false, false},
  };
  for (const Case& c : cases) {
    // The counts below are for one case each, so the logs of the case before must go.
    for (const auto& entry : fs::directory_iterator(logs)) fs::remove(entry.path());
    stub("chromium", c.browser);
    stub("xdg-open");
    platform::WindowCheck check;
    // With no value the function stays empty, which is how a caller says it cannot tell whether
    // the page loaded.
    if (c.pageLoaded) check.pageLoaded = [loaded = *c.pageLoaded] { return loaded; };
    // Longer than the stubs that end at once need and shorter than the "sleep 2" of the last case,
    // so that browser outlives the watch.
    check.earlyEnd = 1s;
    check.pageWait = 200ms;
    // True in each case: either the browser is taken to have its window, or xdg-open was started
    // in its place.
    EXPECT_TRUE(platform::openApp(address, 1400, 900, true, "/p/window", check)) << c.what;
    EXPECT_EQ(calls("chromium").size(), 1u) << c.what;
    if (c.fallsBack) {
      EXPECT_THAT(awaitCalls("xdg-open"), ElementsAre(ElementsAre(address))) << c.what;
    } else {
      // Reads the log without waiting, because a fallback would be decided before openApp
      // returned.
      EXPECT_THAT(calls("xdg-open"), IsEmpty()) << c.what << ": openApp returns once judged";
    }
  }

  // No xdg-open that starts: gio open; neither: no window.
  platform::WindowCheck failed;
  // The page never comes and the browser stub exits with 1, so both calls with this check depend
  // on the opener.
  failed.pageLoaded = [] { return false; };
  stub("chromium", "exit 1");
  writeFile(bin / "xdg-open", "#!/nonexistent/interpreter\n");
  stub("gio");
  EXPECT_TRUE(platform::openApp(address, 1400, 900, true, "/p/window", failed));
  EXPECT_THAT(awaitCalls("gio"), ElementsAre(ElementsAre("open", address)));
  fs::remove(bin / "gio");
  // Now xdg-open cannot be started and gio is gone, so no program is left that could show the
  // address.
  EXPECT_FALSE(platform::openApp(address, 1400, 900, true, "/p/window", failed));
  EXPECT_THAT(zombieChildren(), IsEmpty());
}

// While the browser's start is watched, nothing of ours but the watch holds our descriptors: a
// listening socket closed meanwhile frees its port at once.
TEST_F(PlatformDesktop, TheWatchOfABrowsersStartHoldsNoDescriptorOfOurs) {
  using namespace std::chrono_literals;
  // Gives a listening socket on the loopback address, or -1 when the port cannot be had.
  // SO_REUSEADDR and close-on-exec are both left unset, so a copy of the descriptor held by
  // another process keeps the port taken.
  auto listenOn = [](int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  };
  // Port 0 lets the system choose a free one; getsockname then tells which it was, so the same
  // port can be asked for again.
  const int listener = listenOn(0);
  ASSERT_GE(listener, 0);
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size), 0);
  const int port = ntohs(bound.sin_port);

  // The browser outlives the 2 s watch, so the watch is still going on when the port is tried.
  stub("chromium", "sleep 3");
  platform::WindowCheck check;
  check.earlyEnd = 2s;
  // openApp returns only once it has judged the start, so it runs on its own thread while the test
  // closes the socket.
  std::thread opening([&] { platform::openApp("http://127.0.0.1:1/", 1400, 900, false, "/p/window", check); });
  ASSERT_EQ(awaitCalls("chromium").size(), 1u);
  ::close(listener);
  // The watch closes what it inherited once it has started the browser, which may be a moment
  // after the browser runs: the port must come free within a second, long before the watch's 2 s
  // are up.
  int again = listenOn(port);
  // Tries again every 10 ms for up to a second; the loop ends early as soon as the port can be
  // bound.
  for (auto end = std::chrono::steady_clock::now() + 1s; again < 0 && std::chrono::steady_clock::now() < end;
       again = listenOn(port))
    std::this_thread::sleep_for(10ms);
  EXPECT_GE(again, 0) << "port " << port << " still held while the browser's start is watched";
  if (again >= 0) ::close(again);
  // The thread uses check by reference, so it must end before this function does.
  opening.join();
}

TEST_F(PlatformDesktop, DefaultOpenerIsXdgOpenElseGioOpen) {
  // Holds quotes, a semicolon, a command substitution and backquotes. It must arrive as one
  // unchanged argument, which it would not if a shell read it.
  const std::string file = "/home/u/Documents/Tolvik/my list \"2\" it's; $(rm -rf x) `y`.pdf";
  stub("gio");
  platform::openFile(file);
  EXPECT_THAT(awaitCalls("gio"), ElementsAre(ElementsAre("open", file)));

  stub("xdg-open");
  platform::openBrowser("https://tolvik.example/?a=1&b=2");
  platform::openFile(file);
  auto opened = awaitCalls("xdg-open", 2);
  // The two programs are started without waiting, so either may write its log first.
  EXPECT_THAT(opened, ::testing::UnorderedElementsAre(ElementsAre("https://tolvik.example/?a=1&b=2"),
                                                      ElementsAre(file)));
  // Only the call made before xdg-open existed; once xdg-open is there, gio is left alone.
  EXPECT_EQ(callsAfterAPause("gio").size(), 1u);
}

TEST_F(PlatformDesktop, StartedProgramsAreDetachedAndNotWaitedFor) {
  // A descriptor of ours without close-on-exec, as a server socket might be.
  fs::path marker = root / "inherited-marker";
  writeFile(marker, "x");
  // Opened without O_CLOEXEC, so a started program would inherit it unless the descriptors are
  // closed for it.
  int leaked = ::open(marker.c_str(), O_RDONLY);
  ASSERT_GE(leaked, 0);
  // The stub writes its own process id and then its open descriptors, one per line with its
  // target. The file is written under another name and renamed, so the test cannot read it half
  // done. The sleep keeps the process alive to be looked at in /proc.
  stub("xdg-open",
       "fds=$(for l in /proc/$$/fd/*; do echo \"${l##*/} $(readlink \"$l\")\"; done)\n"
       "printf '%s\\n%s\\n' \"$$\" \"$fds\" > \"$STUB_LOG/probe.tmp\"; mv \"$STUB_LOG/probe.tmp\" \"$STUB_LOG/probe\"\n"
       "sleep 3");
  auto before = std::chrono::steady_clock::now();
  platform::openFile("/tmp/a b");
  // The stub sleeps for 3 seconds, so returning within 2 shows that openFile did not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  ::close(leaked);

  ASSERT_EQ(awaitCalls("xdg-open").size(), 1u);
  // Waits up to 5 seconds, 500 times 10 ms, because the stub's call can be logged before its probe
  // file is there.
  for (int i = 0; i < 500 && !fs::exists(logs / "probe"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::istringstream probe(readFile(logs / "probe"));
  pid_t pid = 0;
  probe >> pid;
  ASSERT_GT(pid, 0);
  auto stat = procStat(pid);
  // The session is the fourth field, index 3, so at least four fields are needed.
  ASSERT_GT(stat.size(), 3u) << "the program is still running";
  EXPECT_NE(stat[1], std::to_string(::getpid())) << "not our child";
  // A process whose session id is its own id leads that session, so it is cut off from the session
  // of the test program.
  EXPECT_EQ(stat[3], std::to_string(pid)) << "leads a session of its own";
  std::map<std::string, std::string> fds;
  // The first line was taken as the process id; the rest are pairs of descriptor number and
  // target.
  for (std::string fd, target; probe >> fd >> target;) fds[fd] = target;
  EXPECT_EQ(fds["0"], "/dev/null");
  EXPECT_EQ(fds["1"], "/dev/null");
  EXPECT_EQ(fds["2"], "/dev/null");
  for (const auto& [fd, target] : fds) EXPECT_NE(target, marker.string()) << "descriptor " << fd << " inherited";
  ::kill(pid, SIGKILL);
}

TEST_F(PlatformDesktop, AHundredCallsLeaveNoZombie) {
  stub("xdg-open");
  for (int i = 0; i < 100; ++i) platform::openFile("/tmp/file " + std::to_string(i));
  ASSERT_EQ(awaitCalls("xdg-open", 100).size(), 100u);
  // Gives the last programs time to end, since a zombie appears only after its process has
  // finished.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_THAT(zombieChildren(), IsEmpty());
}

TEST_F(PlatformDesktop, MissingProgramsAreIgnored) {
  // This test makes no stubs, so each call finds no program to start and must simply return.
  platform::openApp("http://127.0.0.1:1/", 1400, 900, true, "/p/window");
  platform::openBrowser("http://127.0.0.1:1/");
  platform::openFile("/tmp/x");
  platform::selectInFolder("/tmp/x");
  EXPECT_THAT(zombieChildren(), IsEmpty());
  EXPECT_FALSE(platform::runAndWait("no-such-program", {}, std::chrono::seconds(1)).started);
}

TEST_F(PlatformDesktop, SelectInFolderAsksTheFileManagerWithAnEncodedUri) {
  const std::string file = "/tmp/my docs/תיק it's,\"50%\"#1?.ics";
  // The slashes stay and the rest is percent-encoded, the Hebrew letters as their UTF-8 bytes: the
  // first letter, D7 AA, becomes %D7%AA. The apostrophe must be encoded too, because gdbus gets
  // the address between single quotes.
  const std::string uri = "file:///tmp/my%20docs/%D7%AA%D7%99%D7%A7%20it%27s%2C%2250%25%22%231%3F.ics";
  stub("gdbus");
  stub("dbus-send");
  stub("xdg-open");
  platform::selectInFolder(file);
  EXPECT_THAT(awaitCalls("gdbus"),
              ElementsAre(ElementsAre("call", "--session", "--dest", "org.freedesktop.FileManager1",
                                      "--object-path", "/org/freedesktop/FileManager1", "--method",
                                      "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", "''")));
  // gdbus ended with 0, which counts as an answer from the file manager, so neither the folder nor
  // dbus-send is tried.
  EXPECT_THAT(callsAfterAPause("xdg-open"), IsEmpty());
  EXPECT_THAT(calls("dbus-send"), IsEmpty());
}

TEST_F(PlatformDesktop, SelectInFolderOpensTheFolderWhenNoFileManagerAnswers) {
  stub("gdbus", "exit 1");
  stub("xdg-open");
  platform::selectInFolder("/tmp/my docs/a.ics");
  // The opener gets the folder that holds the file, not the file, which would open in its own
  // program.
  EXPECT_THAT(awaitCalls("xdg-open"), ElementsAre(ElementsAre("/tmp/my docs")));
}

TEST_F(PlatformDesktop, SelectInFolderUsesDbusSendWithoutGdbus) {
  stub("dbus-send");
  stub("xdg-open");
  platform::selectInFolder("/tmp/a,b.ics");
  // dbus-send splits an array at commas, so a bare comma in the name would make two addresses out
  // of one; it is sent as %2C.
  EXPECT_THAT(awaitCalls("dbus-send"),
              ElementsAre(ElementsAre("--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                                      "--type=method_call", "/org/freedesktop/FileManager1",
                                      "org.freedesktop.FileManager1.ShowItems", "array:string:file:///tmp/a%2Cb.ics",
                                      "string:")));
  EXPECT_THAT(callsAfterAPause("xdg-open"), IsEmpty());
}

TEST_F(PlatformDesktop, MessageBoxBlocksOnZenityElseKdialogElseStandardError) {
  const std::string text = "התוכנה לא הצליחה להיפתח. <b>נסו</b>";
  ::setenv("DISPLAY", ":0", 1);
  stub("kdialog");
  // The pause makes waiting measurable: the call must take at least these 300 ms.
  stub("zenity", "sleep 0.3");
  auto before = std::chrono::steady_clock::now();
  platform::messageBox(text, "Tolvik");
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300)) << "waits for the box";
  // messageBox has waited for zenity to end, so its log can be read at once. The text holds a tag,
  // which --no-markup keeps as plain text.
  EXPECT_THAT(calls("zenity"), ElementsAre(ElementsAre("--info", "--no-markup", "--title=Tolvik", "--text=" + text)));

  fs::remove(bin / "zenity");
  platform::messageBox(text, "Tolvik");
  // Exactly one call, so kdialog was not started for the first message, when zenity was there.
  EXPECT_THAT(calls("kdialog"), ElementsAre(ElementsAre("--title", "Tolvik", "--msgbox", text)));

  // Without a display the message goes to standard error, and no dialog is tried.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::testing::internal::CaptureStderr();
  platform::messageBox(text, "Tolvik");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Tolvik: " + text + "\n");
  // The count is unchanged although kdialog is still on PATH.
  EXPECT_EQ(calls("kdialog").size(), 1u);
}

TEST_F(PlatformDesktop, ShowMessageDoesNotWaitForTheBox) {
  const std::string text = "לא נפתח חלון. פתחו בדפדפן את הכתובת http://127.0.0.1:47955/";
  // Either box stays open longer than the 2 seconds allowed below, so waiting for it would fail
  // the test.
  stub("kdialog", "sleep 3");
  stub("zenity", "sleep 3");
  auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform::showMessage(text, "Tolvik"));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  // The program may still be starting when showMessage returns, so its log is waited for.
  EXPECT_THAT(awaitCalls("zenity"), ElementsAre(ElementsAre("--info", "--no-markup", "--title=Tolvik", "--text=" + text)));
  fs::remove(bin / "zenity");
  EXPECT_TRUE(platform::showMessage(text, "Tolvik"));
  EXPECT_THAT(awaitCalls("kdialog"), ElementsAre(ElementsAre("--title", "Tolvik", "--msgbox", text)));
  fs::remove(bin / "kdialog");
  EXPECT_FALSE(platform::showMessage(text, "Tolvik")) << "neither program: the caller shows a notification";
  ::unsetenv("DISPLAY");
  stub("zenity");
  // zenity is on PATH again, so only the missing display can be the reason for false.
  EXPECT_FALSE(platform::showMessage(text, "Tolvik")) << "no display";
  EXPECT_FALSE(platform::hasDesktop());
}

}  // namespace
}  // namespace platform_test

namespace platform_test {
namespace {

// The PDF failure messages keep their first sentence and the pointer to "הדפסה", and name what
// Linux has: the browsers edgePath looks for and the print window's own PDF choice.
TEST(PdfMessages, NameWhatLinuxHas) {
  const platform::PdfMessages texts = platform::pdfMessages();
  struct Case {
    std::string text, firstSentence;
  };
  for (const Case& c : {Case{texts.noBrowser, "לשמירה כ-PDF צריך את הדפדפן "},
                        Case{texts.failed, "שמירת ה-PDF לא הצליחה. "}}) {
    // rfind with position 0 looks only at the start of the text, so this means "begins with".
    EXPECT_EQ(c.text.rfind(c.firstSentence, 0), 0u) << c.text;
    EXPECT_NE(c.text.find("אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\"."), std::string::npos) << c.text;
    // Neither message may send a Linux user to something that exists only on Windows.
    for (const char* windowsOnly : {"ווינדוס", "Microsoft Print to PDF"}) {
      EXPECT_EQ(c.text.find(windowsOnly), std::string::npos) << c.text;
    }
  }
  // Only the message about a missing browser has to name the browsers; the other one is shown
  // after a failed attempt.
  for (const char* browser : {"Chromium", "Google Chrome", "Microsoft Edge"}) {
    EXPECT_NE(texts.noBrowser.find(browser), std::string::npos) << browser;
  }
}

}  // namespace
}  // namespace platform_test
