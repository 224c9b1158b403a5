// `tolvik --remind`, the check at log-in, as the system starts it: in a private D-Bus session with a
// stand-in notification service (tests/dbus/stub_notifications.cpp) that records each Notify and
// can send ActionInvoked; a stub browser records the windows that Tolvik opens. Also the switch of
// the running program, which writes and removes the log-in entry.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <filesystem>
#include <thread>

#include "support/http_client.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::spawn;
using testing_support::waitExit;
using testing_support::writeFile;

// Ends in a slash, so routes are added without a leading one, as in "api/quit".
const std::string address = "http://127.0.0.1:47955/";

// Gives finished lines only: "a\nb" yields just "a". A log read while another process is still
// writing it therefore never counts a half-written entry.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return out;
}

// Starts with one empty field, so n tabs always give n + 1 fields and empty ones keep their place.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// The local date, not UTC, in the form expected in reminded.json.
std::string todayKey() {
  std::time_t now = std::time(nullptr);
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
  return text;
}

// Returns an empty string when the mark is absent, which callers that poll take as "not up yet".
// Otherwise it takes the 48 characters after the mark without looking for the closing quote.
std::string tokenOf(const std::string& page) {
  const std::string mark = "var TOKEN = \"";
  const auto p = page.find(mark);
  return p == std::string::npos ? "" : page.substr(p + mark.size(), 48);
}

testing_support::HttpReply post(const std::string& route, const std::string& body, const std::string& token) {
  testing_support::HttpRequest r;
  r.method = "POST";
  r.url = address + route;
  r.headers = {"X-Token: " + token, "Content-Type: application/json"};
  r.body = body;
  return testing_support::send(r);
}

// Three due (late, unknown, late) and one far off, in the order of the day they were saved.
const std::string lateSummary =
    R"({"soon":30,"items":[{"due":"2001-05-01","name":"תפילין · של ראש · אבא"},{"due":null,"name":"מזוזה · מרפסת · הבית"},)"
    R"({"due":"2000-01-01","name":"מזוזה · מטבח · הבית"},{"due":"2999-01-01","name":"מזוזה · סלון · הבית"}]})";

// Each test gets its own home directory and environment. Processes receive `env` as it is when
// they start, so startBus has to come before remind() for the check to find the bus, and the files
// under `config` have to be written before it too.
class RemindWholeProcess : public ::testing::Test {
 protected:
  // When the skip is taken, TearDown still runs. It then finds no token, no children and no bus
  // directory, and does nothing.
  void SetUp() override {
    if (!fs::exists("/usr/bin/dbus-run-session")) GTEST_SKIP() << "no dbus-run-session";
    const std::string bin = home.path + "/bin";
    fs::create_directories(bin);
    windowsLog = home.path + "/windows.log";
    // Logs only the value of --app=, one address per line, so the number of lines is the number of
    // windows asked for.
    writeFile(bin + "/chromium",
              "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --app=*) echo \"${a#--app=}\" >> '" + windowsLog +
                  "';; esac; done\n",
              true);
    // Succeeds without opening anything or leaving a trace.
    writeFile(bin + "/xdg-open", "#!/bin/sh\nexit 0\n", true);
    config = home.path + "/config/VorlenTolvik";
    fs::create_directories(config);
    // The stub directory comes first on PATH, ahead of any real browser. The bus address names a
    // socket that does not exist and the runtime directory is empty, so until startBus replaces
    // the address the check cannot reach the session bus of whoever runs the tests.
    env = {{"HOME", home.path},
           {"XDG_CONFIG_HOME", home.path + "/config"},
           {"XDG_DATA_HOME", home.path + "/data"},
           {"XDG_RUNTIME_DIR", ""},
           {"PATH", bin + ":/usr/bin:/bin"},
           {"DISPLAY", ":0"},
           {"WAYLAND_DISPLAY", ""},
           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path + "/no-bus"}};
  }

  void TearDown() override {
    // a Tolvik started here ends before the next test starts one on the same port
    if (!tolvikToken.empty()) {
      // A Tolvik opened through the notification is not in `children`, because the check started
      // it and then ended. Only this request can stop it, which is why tests that leave one
      // running must set tolvikToken.
      post("api/quit", "{}", tolvikToken);
      waitFor([] { return testing_support::send({"GET", address + "alive", {}, "", 200}).status == 0; });
    }
    for (pid_t p : children) testing_support::killChild(p);
    if (!busDir.empty()) {
      if (std::string pid = readFile(busDir + "/pid"); !pid.empty()) ::kill(std::stoi(pid), SIGTERM);
      waitExit(busSession, 5s);
    }
  }

  // A private session bus with the stand-in service on it (or, with `service` false, none).
  void startBus(bool service, const std::string& kind = "") {
    busDir = home.path + "/bus";
    fs::create_directories(busDir);
    // "--" ends the options of dbus-run-session; what follows is the program it runs and that
    // program's arguments.
    std::vector<std::string> args = {"--", TOLVIK_STUB_NOTIFICATIONS, busDir};
    if (!service) args.push_back("--bus-only");
    if (!kind.empty()) args.push_back(kind);
    busSession = spawn("/usr/bin/dbus-run-session", args, {{"DBUS_SESSION_BUS_ADDRESS", ""}});
    // The address file is the sign that the bus is up. Only processes started after this method
    // returns see the new address.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(busDir + "/address") && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(busDir + "/address"));
    env["DBUS_SESSION_BUS_ADDRESS"] = readFile(busDir + "/address");
  }

  pid_t remind() {
    pid_t pid = spawn(TOLVIK_BIN, {"--remind"}, env);
    children.push_back(pid);
    return pid;
  }
  // Runs the check to its end; gives its exit code.
  std::optional<int> remindToEnd() { return waitExit(remind(), 10s); }

  // With no bus directory there is no log to read, so the answer is an empty list. Unfinished
  // lines are left out by lines().
  std::vector<std::string> notifications() { return busDir.empty() ? std::vector<std::string>{} : lines(readFile(busDir + "/notify.log")); }

  // Tries `done` before looking at the time, so it runs at least once. The limit is tested between
  // tries and does not cut short a `done` that blocks.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  testing_support::TempDir home;
  // An empty tolvikToken or busDir tells TearDown that there is no Tolvik or no bus to end.
  std::string windowsLog, config, busDir, tolvikToken;
  pid_t busSession = -1;
  std::map<std::string, std::string> env;
  std::vector<pid_t> children;
};

TEST_F(RemindWholeProcess, LateItemsNotifyOnceADayAndTheActionOpensTolvik) {
  startBus(true);
  writeFile(config + "/remind.json", lateSummary);
  const pid_t check = remind();
  ASSERT_TRUE(waitFor([&] { return notifications().size() == 1; }));
  const std::vector<std::string> call = fields(notifications()[0]);
  ASSERT_EQ(call.size(), 6u);
  EXPECT_EQ(call[0], "Tolvik");
  EXPECT_EQ(call[2], "Tolvik");
  // Ordered by due date with the unknown date last: 2000-01-01, 2001-05-01, null. The item due in
  // 2999 is neither counted nor named. The log holds the line break as a backslash and an n, which
  // keeps each call on one line.
  EXPECT_EQ(call[3], "🔔 יש 3 פריטים שכדאי לבדוק.\\nמזוזה · מטבח · הבית, תפילין · של ראש · אבא, מזוזה · מרפסת · הבית");
  // Pairs of key and label. "default" is the key that the notification standard gives to a click
  // on the notification itself.
  EXPECT_EQ(call[4], "default|לפתוח|open|לפתוח");
  // the logo, as a file the service can read
  ASSERT_EQ(call[1].rfind("file://", 0), 0u) << call[1];
  EXPECT_EQ(readFile(call[1].substr(7)), readFile(TOLVIK_SOURCE_DIR "/web/logo.png"));

  // waiting for the action, it serves nothing
  std::this_thread::sleep_for(300ms);
  // A limit of 0 ms only asks whether it has ended. Any exit code would count as a value, 0
  // included.
  EXPECT_FALSE(waitExit(check, 0ms)) << "ended before the action";
  // Status 0 means that nobody answered.
  EXPECT_EQ(testing_support::send({"GET", address + "alive", {}, "", 500}).status, 0);
  EXPECT_FALSE(fs::exists(windowsLog));

  writeFile(busDir + "/invoke", "open");
  EXPECT_EQ(waitExit(check, 10s), std::optional<int>(0));
  // Tolvik started as usual, on its port, with its window
  ASSERT_TRUE(waitFor([&] { return lines(readFile(windowsLog)).size() == 1; }));
  EXPECT_EQ(lines(readFile(windowsLog))[0], address);
  // Checks the page and also hands TearDown the token it needs to end this Tolvik.
  tolvikToken = tokenOf(testing_support::send({"GET", address, {}, "", 5000}).body);
  EXPECT_EQ(tolvikToken.size(), 48u);
  EXPECT_EQ(readFile(config + "/reminded.json"), "{\"day\":\"" + todayKey() + "\"}");

  // the same day again: nothing
  EXPECT_EQ(remindToEnd(), std::optional<int>(0));
  // The second check has already ended, so it can add nothing after this count.
  EXPECT_EQ(notifications().size(), 1u);
}

TEST_F(RemindWholeProcess, NamesAreEscapedForAServiceThatReadsMarkup) {
  // The second name already looks escaped. It must come out as a&amp;amp;b for a service that
  // reads markup, so that the user sees it exactly as it was saved. Being due earlier, it is
  // listed first.
  const std::string summary =
      R"({"soon":30,"items":[{"due":"2001-05-01","name":"מזוזה · <חדר> & מטבח"},{"due":"2000-01-01","name":"a&amp;b"}]})";
  for (const std::string kind : {"--markup", ""}) {
    SCOPED_TRACE(kind);
    startBus(true, kind);
    writeFile(config + "/remind.json", summary);
    // A record of today left by the first round would keep the second one silent. Removing a file
    // that is not there is no error.
    fs::remove(config + "/reminded.json");
    const pid_t check = remind();
    ASSERT_TRUE(waitFor([&] { return notifications().size() == 1; }));
    // the names, after the line with their count
    const std::string body = fields(notifications()[0])[3];
    // Skips the backslash and the n. The min keeps the start inside the string, so substr cannot
    // throw.
    const std::string names = body.substr(std::min(body.size(), body.find("\\n") + 2));
    if (kind == "--markup") {
      EXPECT_EQ(names, "a&amp;amp;b, מזוזה · &lt;חדר&gt; &amp; מטבח");
    } else {
      EXPECT_EQ(names, "a&amp;b, מזוזה · <חדר> & מטבח");
    }
    testing_support::killChild(check);
    // Already dealt with here, so TearDown must not act on the same pid again.
    std::erase(children, check);
    if (std::string pid = readFile(busDir + "/pid"); !pid.empty()) ::kill(std::stoi(pid), SIGTERM);
    waitExit(busSession, 5s);
    // The next startBus uses the same directory. An address file left in it would end its wait at
    // once, with the address of a bus that is gone.
    fs::remove_all(busDir);
  }
  // Both buses were ended in the loop, so TearDown is told that there is none.
  busDir.clear();
}

TEST_F(RemindWholeProcess, AClickOnTheNotificationOpensTolvikToo) {
  startBus(true);
  writeFile(config + "/remind.json", lateSummary);
  const pid_t check = remind();
  ASSERT_TRUE(waitFor([&] { return notifications().size() == 1; }));
  writeFile(busDir + "/invoke", "default");
  EXPECT_EQ(waitExit(check, 10s), std::optional<int>(0));
  ASSERT_TRUE(waitFor([&] { return lines(readFile(windowsLog)).size() == 1; }));
  tolvikToken = tokenOf(testing_support::send({"GET", address, {}, "", 5000}).body);
}

TEST_F(RemindWholeProcess, NothingDueOrNoReadableSummaryShowsNothing) {
  startBus(true);
  // One summary for each reason to stay silent. In the last, a single date that does not exist (30
  // February) replaces a real one while the other late items remain, so one bad date makes the
  // whole summary unreadable.
  const std::vector<std::optional<std::string>> summaries = {
      std::nullopt,
      "{\"soon\":30,\"items\":[]}",
      "{\"soon\":30,\"items\":[{\"due\":\"2999-01-01\",\"name\":\"a\"}]}",
      "{\"soon\":30,\"items\":[{\"due\":\"2000-01-01\",\"name\":\"a\"}",  // cut short
      "{\"people\":[],\"items\":[{\"kind\":\"tefillin\"}]}",             // another file's content
      "\xff\xfe{}",
      std::string(lateSummary).replace(lateSummary.find("2001-05-01"), 10, "2001-02-30")};
  for (const auto& summary : summaries) {
    fs::remove(config + "/remind.json");
    if (summary) writeFile(config + "/remind.json", *summary);
    EXPECT_EQ(remindToEnd(), std::optional<int>(0)) << summary.value_or("(none)");
  }
  EXPECT_EQ(notifications().size(), 0u);
  // A silent check does not use up the day. This also shows that no round was silent merely
  // because an earlier one had recorded today.
  EXPECT_FALSE(fs::exists(config + "/reminded.json"));
}

TEST_F(RemindWholeProcess, NoNotificationServiceEndsQuietly) {
  writeFile(config + "/remind.json", lateSummary);
  // Has to run before startBus, while the environment still names the missing socket.
  EXPECT_EQ(remindToEnd(), std::optional<int>(0));  // no bus at all
  startBus(false);
  EXPECT_EQ(remindToEnd(), std::optional<int>(0));  // a bus without the service
  EXPECT_FALSE(fs::exists(config + "/reminded.json"));  // so the next log-in tries again
  EXPECT_FALSE(fs::exists(windowsLog));
}

TEST_F(RemindWholeProcess, TheSwitchWritesAndRemovesTheLogInEntry) {
  children.push_back(spawn(TOLVIK_BIN, {}, env));
  // Polls until the page carries a token, which shows that the server is up. The token goes into
  // the fixture's field, so TearDown can quit this Tolvik as well.
  ASSERT_TRUE(waitFor([&] {
    tolvikToken = tokenOf(testing_support::send({"GET", address, {}, "", 1000}).body);
    return !tolvikToken.empty();
  }));
  const std::string entry = home.path + "/config/autostart/example.tolvik.Tolvik-remind.desktop";
  EXPECT_EQ(post("api/remind", R"({"on":true})", tolvikToken).body, "{\"ok\":true}\n");
  const std::string text = readFile(entry);
  // The entry must name the program by its absolute path with links resolved, since log-in does
  // not start from this directory.
  const std::string program = fs::canonical(TOLVIK_BIN).string();
  // The line breaks on both sides make this match a whole line. The path is quoted in Exec, which
  // is split into arguments, but not in TryExec, which is a bare path.
  EXPECT_NE(text.find("\nExec=\"" + program + "\" --remind\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nTryExec=" + program + "\n"), std::string::npos) << text;
  // The validator is optional on a machine; where it exists, exit code 0 means that it accepts the
  // entry.
  if (fs::exists("/usr/bin/desktop-file-validate")) {
    const pid_t validate = spawn("/usr/bin/desktop-file-validate", {entry});
    EXPECT_EQ(waitExit(validate, 10s), std::optional<int>(0));
  }
  EXPECT_NE(readFile(config + "/prefs.json").find("\"remind\": true"), std::string::npos);
  EXPECT_EQ(post("api/remind", R"({"on":false})", tolvikToken).body, "{\"ok\":true}\n");
  EXPECT_FALSE(fs::exists(entry));
  // Switching off stores false instead of dropping the key.
  EXPECT_NE(readFile(config + "/prefs.json").find("\"remind\": false"), std::string::npos);
}

}  // namespace
