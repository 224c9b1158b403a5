// The reserved names of exports still running, removed when the process ends in order.
#include <gtest/gtest.h>

#include "storage/reservations.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

using ReservationsTest = StorageTest;

// The five reservations differ in state when the cleanup runs, and only `running` is both still
// open and empty, so it alone may disappear.
TEST_F(ReservationsTest, AnOrderlyEndRemovesOnlyTheEmptyFilesOfOpenReservations) {
  // On failure this records the error and gives an empty string. EXPECT is used because ASSERT
  // would return without a value.
  auto reserve = [&](const std::string& name) {
    tolvik::Result<std::string> path = storage::freePath(root.string(), name, ".pdf");
    EXPECT_TRUE(path.ok());
    return path.ok() ? *path : std::string();
  };
  std::string running = reserve("running");
  std::string written = reserve("written");
  writeFile(written, "%PDF");
  storage::keepReservation(written);
  // Keeping has to protect this file by itself, since its size gives the cleanup no reason to
  // spare it.
  std::string keptEmpty = reserve("kept");  // an empty file that was written as such
  storage::keepReservation(keptEmpty);
  std::string filling = reserve("filling");  // still open, but no longer empty
  writeFile(filling, "part");
  std::string released = reserve("released");
  // Once released, the name belongs to whoever uses it next, so the file written below must
  // survive.
  storage::releaseReservation(released);
  writeFile(released, "someone else's later file");

  storage::releaseAllReservations();
  EXPECT_FALSE(fs::exists(running));
  EXPECT_EQ(readFile(written), "%PDF");
  EXPECT_TRUE(fs::exists(keptEmpty));
  EXPECT_EQ(readFile(filling), "part");
  EXPECT_EQ(readFile(released), "someone else's later file");

  // Released once, forgotten: a new file of that name later is not touched.
  writeFile(running, "");
  storage::releaseAllReservations();
  EXPECT_TRUE(fs::exists(running));
}

}  // namespace
}  // namespace storage_test

// ---- the built program, quit in the middle of a PDF export ----
#include <signal.h>

#include <chrono>
#include <thread>

#include "support/http_client.h"
#include "support/process.h"

namespace storage_test {
namespace {

using namespace std::chrono_literals;

// Runs the real program with a stub browser: learn the address from the stub, take the token from
// the page, start an export that hangs, then quit.
TEST(ReservationsOfTheProgram, QuitInTheMiddleOfAPdfExportLeavesNoReservedFile) {
  testing_support::TempDir home;
  const std::string bin = home.path + "/bin", log = home.path + "/log";
  fs::create_directories(bin);
  // Application windows record their address; the headless PDF run records its pid and hangs.
  testing_support::writeFile(bin + "/chromium",
                             "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in\n"
                             "  --app=*) echo \"${a#--app=}\" >> '" + log + "/windows';;\n"
                             "  --print-to-pdf=*) echo $$ > '" + log + "/pdf'; exec sleep 600;;\n"
                             "esac; done\n",
                             true);
  testing_support::writeFile(bin + "/xdg-open", "#!/bin/sh\nexit 0\n", true);
  // The stubs write into this folder, so it must exist before the program starts them.
  fs::create_directories(log);
  pid_t pid = testing_support::spawn(TOLVIK_BIN, {}, {{"HOME", home.path},
                                                       {"XDG_CONFIG_HOME", home.path + "/config"},
                                                       {"XDG_DATA_HOME", home.path + "/data"},
                                                       {"PATH", bin + ":/usr/bin:/bin"},
                                                       {"DISPLAY", ":0"},  // a desktop for the stub's windows
                                                       {"WAYLAND_DISPLAY", ""}});
  // Polls every 20 ms for up to 10 seconds and returns as soon as the condition holds.
  auto waitFor = [](auto ready) {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      if (ready()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  std::string address;  // "http://127.0.0.1:47955/"
  ASSERT_TRUE(waitFor([&] {
    std::string windows = testing_support::readFile(log + "/windows");
    address = windows.substr(0, windows.find('\n'));
    return !address.empty();
  }));
  testing_support::HttpRequest page;
  page.url = address;
  std::string html = testing_support::send(page).body;
  const std::string mark = "var TOKEN = \"";
  ASSERT_NE(html.find(mark), std::string::npos);
  // The token is the 48 characters after the mark. The check above comes first because an unfound
  // mark would give a meaningless offset.
  std::string token = html.substr(html.find(mark) + mark.size(), 48);
  // The address ends in a slash, so routes are passed without a leading one: "api/quit".
  auto api = [&](const std::string& route, const std::string& body) {
    testing_support::HttpRequest request;
    request.method = "POST";
    request.url = address + route;
    request.headers = {"X-Token: " + token};
    request.body = body;
    return testing_support::send(request);
  };

  // This request stays unanswered while the stub sleeps, so it needs its own thread.
  std::thread exporting([&] { api("api/pdf", "{\"name\":\"רשימה\",\"data\":{}}"); });
  fs::path reserved = fs::path(home.path) / "Documents" / "Tolvik" / "רשימה.pdf";
  // The result is stored, not asserted: leaving the test here would destroy a joinable thread,
  // which terminates the process.
  bool browserRunning = waitFor([&] { return !testing_support::readFile(log + "/pdf").empty(); });
  EXPECT_TRUE(fs::exists(reserved));
  EXPECT_EQ(api("api/quit", "{}").body, "{\"ok\":true}\n");
  std::optional<int> exit = testing_support::waitExit(pid, 3000ms);
  // Killing a program that did not quit also breaks the export's connection, so the join below can
  // return.
  if (!exit) testing_support::killChild(pid);
  exporting.join();
  // The stub's `exec` keeps the shell's pid, so the recorded number is that of the sleeping
  // process.
  if (browserRunning) ::kill(std::stoi(testing_support::readFile(log + "/pdf")), SIGKILL);

  ASSERT_TRUE(browserRunning);
  // An empty optional is not equal to 0, so a program that had to be killed fails here.
  EXPECT_EQ(exit, 0);
  EXPECT_FALSE(fs::exists(reserved));
}

}  // namespace
}  // namespace storage_test
