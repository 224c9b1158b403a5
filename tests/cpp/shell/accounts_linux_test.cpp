// Two accounts on one computer, each running the built program as itself (the test runs as root and
// starts them under two unused user ids through setpriv): neither reaches the other's server, start
// or files.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/peer_account.h"
#include "support/environment.h"
#include "support/process.h"
#include "support/raw_connection.h"

namespace {

using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::spawn;
using testing_support::waitExit;
using testing_support::writeFile;
namespace fs = std::filesystem;

constexpr const char* preferred = "127.0.0.1:47955";
constexpr const char* dataA = "{\"people\":[{\"name\":\"MarkOfAccountA\"}],\"items\":[],\"settings\":{}}";
constexpr const char* dataB = "{\"people\":[{\"name\":\"MarkOfAccountB\"}],\"items\":[],\"settings\":{}}";

// User ids no account of this machine has.
std::vector<uid_t> unusedIds(std::size_t count) {
  std::vector<uid_t> ids;
  for (uid_t id = 61000; ids.size() < count && id < 65000; ++id)
    if (!getpwuid(id)) ids.push_back(id);
  return ids;
}

unsigned modeOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::string tokenOf(const std::string& page) {
  const std::string mark = "var TOKEN = \"";
  const auto p = page.find(mark);
  return p == std::string::npos ? "" : page.substr(p + mark.size(), 48);
}

// One account: its user id, its own home folder (0755, as on many upgraded systems) and a stub
// browser that records the windows it is asked to open.
struct Account {
  uid_t uid = 0;
  std::string home, log, bin;
  std::map<std::string, std::string> env;

  void make(const std::string& folder, uid_t id) {
    uid = id;
    home = folder;
    fs::create_directories(home + "/config");
    bin = home + "/bin";
    fs::create_directories(bin);
    log = home + "/windows.log";
    writeFile(bin + "/chromium",
              "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --app=*) echo \"${a#--app=}\" >> '" + log + "';; esac; done\n",
              true);
    writeFile(bin + "/xdg-open", "#!/bin/sh\nexit 0\n", true);
    env = {{"HOME", home},
           {"XDG_CONFIG_HOME", home + "/config"},
           {"XDG_DATA_HOME", home + "/data"},
           {"XDG_RUNTIME_DIR", ""},
           {"PATH", bin + ":/usr/bin:/bin"},
           {"DISPLAY", ":0"},
           {"WAYLAND_DISPLAY", ""}};
  }

  void own() {
    for (const auto& entry : fs::recursive_directory_iterator(home)) chown(entry.path().c_str(), uid, uid);
    chown(home.c_str(), uid, uid);
    chmod(home.c_str(), 0755);
  }

  std::vector<std::string> asSelf(std::vector<std::string> command) const {
    const std::string id = std::to_string(uid);
    std::vector<std::string> args{"--reuid=" + id, "--regid=" + id, "--clear-groups"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }

  pid_t start(const char* program = TOLVIK_BIN) const { return spawn("/usr/bin/setpriv", asSelf({program}), env); }

  // A request made by a process of this account (curl run as it); the body of the reply, and its
  // status in `status`.
  std::string request(const std::string& url, const std::vector<std::string>& extra = {}, long* status = nullptr) const {
    const std::string out = home + "/reply", code = home + "/status";
    std::vector<std::string> command{"/usr/bin/curl", "-s", "-m", "5", "-o", out, "--write-out", "%{http_code}"};
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back(url);
    std::vector<std::string> shell{"/bin/sh", "-c", "\"$0\" \"$@\" > '" + code + "'"};
    for (auto& c : command) shell.push_back(c);
    std::remove(out.c_str());
    const pid_t pid = spawn("/usr/bin/setpriv", asSelf(shell), env);
    waitExit(pid, 10000ms);
    if (status) *status = std::atol(readFile(code).c_str());
    return readFile(out);
  }

  std::string api(const std::string& address, const std::string& path, const std::string& token,
                  const std::string& body, long* status = nullptr) const {
    return request("http://" + address + path, {"-H", "X-Token: " + token, "--data-binary", body}, status);
  }

  std::vector<std::string> windows() const {
    std::vector<std::string> lines;
    std::string line;
    for (char c : readFile(log)) {
      if (c != '\n') {
        line += c;
        continue;
      }
      lines.push_back(line);
      line.clear();
    }
    return lines;
  }

  // Waits until `count` windows have been opened, and gives the address of the last.
  std::string waitForWindow(std::size_t count) const {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
      const auto w = windows();
      if (w.size() >= count) return w[count - 1];
    }
    return {};
  }
};

// What a process of another account gets from the server at `address`: every byte that comes back.
std::string strangersReply(const std::string& address, const std::string& request, bool* closed) {
  testing_support::RawConnection connection(address);
  if (!connection.connected()) return "(not connected)";
  connection.send(request);
  // The reading ends early only when the server closes the connection.
  const auto sent = std::chrono::steady_clock::now();
  std::string reply = connection.reply(3000ms);
  *closed = std::chrono::steady_clock::now() - sent < 2500ms;
  return reply;
}

class TwoAccounts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "two accounts need root (setpriv)";
    const std::vector<uid_t> ids = unusedIds(2);
    ASSERT_EQ(ids.size(), 2u);
    chmod(root.path.c_str(), 0755);
    a.make(root.path + "/a", ids[0]);
    b.make(root.path + "/b", ids[1]);
    // A keeps its run files in its runtime folder, B (which has none) in its configuration folder.
    fs::create_directories(a.home + "/run");
    a.env["XDG_RUNTIME_DIR"] = a.home + "/run";
    fs::create_directories(a.home + "/config/VorlenTolvik");
    fs::create_directories(b.home + "/config/VorlenTolvik");
    writeFile(a.home + "/config/VorlenTolvik/data.json", dataA);
    writeFile(b.home + "/config/VorlenTolvik/data.json", dataB);
    chmod((a.home + "/run").c_str(), 0700);
    a.own();
    b.own();
    // Under ThreadSanitizer the accounts' processes read its suppressions file, which may stand in
    // a private folder as the build does: they get a copy in the test's open folder.
    std::string options = testing_support::getEnv("TSAN_OPTIONS").value_or("");
    if (const auto at = options.find("suppressions="); at != std::string::npos) {
      const auto from = at + std::string_view("suppressions=").size(), end = options.find(':', from);
      const std::string copy = root.path + "/tsan.supp";
      fs::copy_file(options.substr(from, end == std::string::npos ? end : end - from), copy,
                    fs::copy_options::overwrite_existing);
      chmod(copy.c_str(), 0644);
      options.replace(from, end == std::string::npos ? std::string::npos : end - from, copy);
      a.env["TSAN_OPTIONS"] = b.env["TSAN_OPTIONS"] = options;
    }
  }

  void TearDown() override {
    for (pid_t p : children) testing_support::killChild(p);
  }

  pid_t started(const Account& account, const char* program = TOLVIK_BIN) {
    children.push_back(account.start(reachable(program).c_str()));
    return children.back();
  }

  // The program as the test accounts may run it: a build under a private folder (a clone in a
  // fresh mktemp folder, 0700) is copied into the test's own open folder first.
  std::string reachable(const std::string& program) {
    bool open = true;
    for (fs::path folder = fs::path(program).parent_path(); !folder.empty() && folder != folder.root_path();
         folder = folder.parent_path())
      open = open && (fs::status(folder).permissions() & fs::perms::others_exec) != fs::perms::none;
    if (open) return program;
    const std::string copy = root.path + "/" + fs::path(program).filename().string();
    if (!fs::exists(copy)) fs::copy_file(program, copy);
    chmod(copy.c_str(), 0755);
    return copy;
  }

  testing_support::TempDir root;
  Account a, b;
  std::vector<pid_t> children;
};

TEST_F(TwoAccounts, AnotherAccountGetsNothingAndChangesNothing) {
  const pid_t first = started(a);
  ASSERT_EQ(a.waitForWindow(1), "http://127.0.0.1:47955/");
  const std::string page = a.request("http://127.0.0.1:47955/");
  const std::string token = tokenOf(page);
  ASSERT_EQ(token.size(), 48u);
  const std::string before = readFile(a.home + "/config/VorlenTolvik/data.json");

  // This test process runs as root: another account than A's.
  const std::string host = "Host: 127.0.0.1:47955\r\nX-Token: " + token + "\r\n";
  const std::string empty = "{\"people\":[],\"items\":[],\"settings\":{}}";
  const std::string requests[] = {
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:47955\r\n\r\n",
      "GET /api/state HTTP/1.1\r\n" + host + "\r\n",
      "POST /api/data HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(empty.size()) + "\r\n\r\n" + empty,
      "POST /api/quit HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}",
  };
  for (const std::string& request : requests) {
    bool closed = false;
    const std::string reply = strangersReply(preferred, request, &closed);
    EXPECT_TRUE(reply.empty()) << request << " was answered: " << reply.substr(0, reply.find('\r'));
    EXPECT_TRUE(closed) << request;
  }
  EXPECT_EQ(readFile(a.home + "/config/VorlenTolvik/data.json"), before);

  // A's own processes are served as before, and A's copy still runs.
  long status = 0;
  EXPECT_NE(a.api(preferred, "/api/state", token, "{}", &status).find("MarkOfAccountA"), std::string::npos);
  EXPECT_EQ(status, 200);
  a.request("http://127.0.0.1:47955/alive", {}, &status);
  EXPECT_EQ(status, 204);
  EXPECT_EQ(waitExit(first, 0ms), std::nullopt);
}

TEST_F(TwoAccounts, AnotherAccountsStartGetsItsOwnServerAndLeavesTheFirstRunning) {
  const pid_t first = started(a);
  ASSERT_EQ(a.waitForWindow(1), "http://127.0.0.1:47955/");
  const std::string tokenA = tokenOf(a.request("http://127.0.0.1:47955/"));

  const pid_t second = started(b);
  const std::string address = b.waitForWindow(1);
  ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
  ASSERT_NE(address, "http://127.0.0.1:47955/");
  const std::string hostPort = address.substr(7, address.size() - 8);
  const int port = std::atoi(hostPort.substr(hostPort.find(':') + 1).c_str());
  EXPECT_EQ(platform::listenerHolder(static_cast<std::uint16_t>(port)), std::optional<std::uint64_t>(b.uid));
  EXPECT_EQ(platform::listenerHolder(47955), std::optional<std::uint64_t>(a.uid));

  // B's window shows B's register.
  const std::string tokenB = tokenOf(b.request(address));
  ASSERT_EQ(tokenB.size(), 48u);
  const std::string stateB = b.api(hostPort, "/api/state", tokenB, "{}");
  EXPECT_NE(stateB.find("MarkOfAccountB"), std::string::npos);
  EXPECT_EQ(stateB.find("MarkOfAccountA"), std::string::npos);
  // B keeps the port in a file of its own; a second start of B finds its copy there.
  EXPECT_EQ(readFile(b.home + "/config/VorlenTolvik/port"), std::to_string(port) + "\n");
  const pid_t again = started(b);
  EXPECT_EQ(waitExit(again, 8000ms), 0);
  EXPECT_EQ(b.waitForWindow(2), address);

  // A's copy still runs, untouched, and was never asked to end.
  EXPECT_EQ(waitExit(first, 0ms), std::nullopt);
  EXPECT_EQ(waitExit(second, 0ms), std::nullopt);
  long status = 0;
  EXPECT_NE(a.api(preferred, "/api/state", tokenA, "{}", &status).find("MarkOfAccountA"), std::string::npos);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(a.windows().size(), 1u);
}

TEST_F(TwoAccounts, AnotherAccountsCopyOfAnotherVersionNeverAsksTheFirstToEnd) {
  const pid_t first = started(a);
  ASSERT_EQ(a.waitForWindow(1), "http://127.0.0.1:47955/");
  started(b, TOLVIK_OTHER_BIN);
  const std::string address = b.waitForWindow(1);
  ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
  EXPECT_NE(address, "http://127.0.0.1:47955/");
  // B serves at once on a port of its own: had it asked A to end, it would have waited for 47955.
  long status = 0;
  a.request("http://127.0.0.1:47955/alive", {}, &status);
  EXPECT_EQ(status, 204);
  EXPECT_EQ(waitExit(first, 0ms), std::nullopt);
}

// A start sends nothing at all to another account's listener, even one that answers as our
// program of another version would (and would be asked to end).
TEST_F(TwoAccounts, AStartSendsNothingToAnotherAccountsListener) {
  const std::string script = a.home + "/fake.py", log = a.home + "/fake.log";
  writeFile(script,
            "import http.server, sys\n"
            "page = b'<html data-app=\"VorlenTolvik\" data-version=\"0.1\">var TOKEN = \"abcdef\"</html>'\n"
            "class Fake(http.server.BaseHTTPRequestHandler):\n"
            "    def answer(self):\n"
            "        open(sys.argv[1], 'a').write(self.command + ' ' + self.path + '\\n')\n"
            "        self.send_response(200)\n"
            "        self.send_header('Content-Length', str(len(page)))\n"
            "        self.end_headers()\n"
            "        self.wfile.write(page)\n"
            "    do_GET = do_POST = answer\n"
            "http.server.HTTPServer(('127.0.0.1', 47955), Fake).serve_forever()\n");
  a.own();
  children.push_back(spawn("/usr/bin/setpriv", a.asSelf({"/usr/bin/python3", script, log}), a.env));
  for (auto end = std::chrono::steady_clock::now() + 10s;
       platform::listenerHolder(47955) != std::optional<std::uint64_t>(a.uid) && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(platform::listenerHolder(47955), std::optional<std::uint64_t>(a.uid));

  started(b);
  const std::string address = b.waitForWindow(1);
  ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
  EXPECT_NE(address, "http://127.0.0.1:47955/");
  EXPECT_EQ(readFile(log), "");
}

TEST_F(TwoAccounts, FilesArePrivateAfterTheFirstSaveUnderUmask022) {
  // Left open to others by an earlier version.
  const std::string config = a.home + "/config/VorlenTolvik";
  fs::create_directories(config + "/backups");
  writeFile(config + "/backups/data-2020-01-01.json", dataA);
  chmod(config.c_str(), 0755);
  chmod((config + "/data.json").c_str(), 0644);
  chmod((config + "/backups").c_str(), 0755);
  chmod((config + "/backups/data-2020-01-01.json").c_str(), 0644);
  a.own();
  const mode_t was = umask(022);
  const pid_t first = started(a);
  umask(was);
  ASSERT_EQ(a.waitForWindow(1), "http://127.0.0.1:47955/");
  const std::string token = tokenOf(a.request("http://127.0.0.1:47955/"));
  long status = 0;
  a.api(preferred, "/api/data", token, dataA, &status);
  EXPECT_EQ(status, 200);
  a.api(preferred, "/api/draft", token, "{\"x\":1}", &status);
  a.api(preferred, "/api/csv", token, "{\"name\":\"list\",\"text\":\"a,b\"}", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(waitExit(first, 0ms), std::nullopt);

  const std::string backups = config + "/backups";
  std::vector<std::string> privateFiles{config + "/data.json", config + "/draft.json", a.home + "/run/VorlenTolvik/port"};
  for (const auto& entry : fs::directory_iterator(backups)) privateFiles.push_back(entry.path().string());
  EXPECT_GE(privateFiles.size(), 5u);  // the old backup and today's
  for (const std::string& file : privateFiles) EXPECT_EQ(modeOf(file), 0600u) << file;
  for (const std::string& folder : {config, backups, a.home + "/run/VorlenTolvik", a.home + "/data/VorlenTolvik"})
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
  // Saved documents are the user's to share: they keep the umask.
  EXPECT_EQ(modeOf(a.home + "/Documents/Tolvik"), 0755u);
  EXPECT_EQ(modeOf(a.home + "/Documents/Tolvik/list.csv"), 0644u);
}

}  // namespace
