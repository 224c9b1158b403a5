// The built program, started as a user would: start-up, the single-instance handshake, quitting
// and ending when idle. A stub browser first on PATH records the windows the program opens.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "shell/lifetime.h"
#include "support/http_client.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::HttpRequest;
using testing_support::readFile;
using testing_support::send;
using testing_support::spawn;
using testing_support::waitExit;

// Runs the real binaries as child processes and judges them by their exit codes, their HTTP
// replies and the windows they open. Each test gets a temporary home and a PATH led by stub
// programs; the stub browser appends window addresses to a log, which waitForWindow polls to learn
// where to send requests. The tests share one fixed port, so they cannot run side by side or next
// to a running copy of the program. Children started through start are killed in TearDown, which
// frees the port for the next test.
constexpr int preferredPort = 47955;

// A socket listening on the preferred port, so the program finds it taken.
struct PortHolder {
  // Stays or becomes -1 when the port could not be taken; portFree and the destructor both go by
  // that.
  int fd = -1;
  explicit PortHolder(int port) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Lets bind succeed while closed connections of an earlier test still linger on the port. On
    // Linux a socket that is listening there still makes bind fail, so the check stays meaningful.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 16) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~PortHolder() {
    if (fd >= 0) close(fd);
  }
};

// The temporary lives until the comparison is done and then closes its socket, so the port is free
// again when this returns.
bool portFree(int port) { return PortHolder(port).fd >= 0; }

class WholeProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!portFree(preferredPort)) GTEST_SKIP() << "port " << preferredPort << " is in use on this machine";
    const std::string bin = home.path + "/bin";
    std::filesystem::create_directories(bin);
    log = home.path + "/windows.log";
    // The stub browser writes the address of each application window on a line of its own.
    const std::string stub = "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --app=*) echo \"${a#--app=}\" >> '" + log +
                             "';; esac; done\n";
    // PATH lists this folder first, so the stub is found before an installed browser. It ignores
    // arguments other than --app= and appends, so the order of the lines is the order of the
    // windows.
    testing_support::writeFile(bin + "/chromium", stub, true);
    testing_support::writeFile(bin + "/xdg-open", "#!/bin/sh\nexit 0\n", true);
    // Home, configuration and data all lie in the temporary folder, so a test neither reads nor
    // changes the files of the person running it.
    env = {{"HOME", home.path},
           {"XDG_CONFIG_HOME", home.path + "/config"},
           {"XDG_DATA_HOME", home.path + "/data"},
           {"PATH", bin + ":/usr/bin:/bin"},
           {"DISPLAY", ":0"},  // a desktop for the stub's windows
           {"WAYLAND_DISPLAY", ""}};
  }

  void TearDown() override {
    // Runs after a failed ASSERT too. The list also holds children that have already ended or that
    // a test killed itself, as nothing is taken off it.
    for (pid_t p : children) testing_support::killChild(p);
  }

  pid_t start(const char* program) {
    const pid_t pid = spawn(program, {}, env);
    children.push_back(pid);
    return pid;
  }

  // The windows opened so far, oldest first.
  std::vector<std::string> windows() {
    std::vector<std::string> lines;
    // A line counts only once its newline is there, so an address the stub is still writing is not
    // returned half finished.
    std::string text = readFile(log), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }

  // Waits until `count` windows have been opened, and gives the address of the last.
  std::string waitForWindow(std::size_t count, std::chrono::milliseconds limit = 8000ms) {
    // Counts from 1 over the whole test, not from the moment of the call. It gives the window
    // numbered count even if more have opened since, and an empty string when the time runs out.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const auto w = windows();
      if (w.size() >= count) return w[count - 1];
      std::this_thread::sleep_for(20ms);
    }
    return {};
  }

  testing_support::TempDir home;
  std::string log;
  std::map<std::string, std::string> env;
  std::vector<pid_t> children;
};

std::string get(const std::string& url) {
  HttpRequest r;
  r.url = url;
  return send(r).body;
}

std::string tokenOf(const std::string& page) {
  const std::string mark = "var TOKEN = \"";
  // Takes the 48 characters after the mark, or gives an empty string when the page has no such
  // mark.
  const auto p = page.find(mark);
  return p == std::string::npos ? "" : page.substr(p + mark.size(), 48);
}

TEST_F(WholeProcess, SecondCopyOfTheSameVersionHandsOver) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t first = start(TOLVIK_BIN);
  const std::string address = waitForWindow(1);
  const auto opened = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(address, "http://127.0.0.1:47955/");
  EXPECT_GE(opened, 150ms);

  const pid_t second = start(TOLVIK_BIN);
  // The second copy must exit with 0 by itself, and the second window must show the first copy's
  // address: it opened a window on the running server instead of serving.
  EXPECT_EQ(waitExit(second, 5000ms), 0);
  EXPECT_EQ(waitForWindow(2), address);
  // A limit of 0 ms only asks; nullopt means the process has not ended.
  EXPECT_EQ(waitExit(first, 0ms), std::nullopt);  // the first keeps running
  HttpRequest alive;
  alive.url = address + "alive";
  EXPECT_EQ(send(alive).status, 204);
}

TEST_F(WholeProcess, AnotherVersionAsksTheRunningOneToEndAndTakesItsPort) {
  const pid_t first = start(TOLVIK_BIN);
  ASSERT_EQ(waitForWindow(1), "http://127.0.0.1:47955/");
  const std::string firstPage = get("http://127.0.0.1:47955/");
  const pid_t other = start(TOLVIK_OTHER_BIN);
  // The same port in the second window is possible only after the first process has let go of it,
  // so its exit is checked first.
  EXPECT_EQ(waitExit(first, 5000ms), 0);
  EXPECT_EQ(waitForWindow(2, 12000ms), "http://127.0.0.1:47955/");
  const std::string page = get("http://127.0.0.1:47955/");
  EXPECT_NE(page.find("data-version=\"0.9.9\""), std::string::npos);
  EXPECT_NE(tokenOf(page), tokenOf(firstPage));  // a new run, a new token
  EXPECT_EQ(waitExit(other, 0ms), std::nullopt);
}

// A listener on the preferred port that is not our program, or is one that can't be asked to end.
struct FakeInstance {
  // Declared before the thread, so the port is already listening when the thread begins to accept,
  // and it is released only after the destructor has joined the thread.
  PortHolder holder{preferredPort};
  std::string reply;  // empty: accept and never answer
  std::atomic<int> quitRequests{0};
  std::atomic<bool> stop{false};
  std::thread thread;
  std::vector<int> open;

  explicit FakeInstance(std::string r) : reply(std::move(r)) {
    thread = std::thread([this] {
      while (!stop) {
        // 100000 microseconds: accept gives up after a tenth of a second, so the loop gets to look
        // at stop even when nobody connects.
        timeval tv{0, 100000};
        setsockopt(holder.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const int c = accept(holder.fd, nullptr, nullptr);
        if (c < 0) continue;
        char buf[4096];
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n > 0 && std::string(buf, n).find("/api/quit") != std::string::npos) ++quitRequests;
        if (reply.empty()) {
          // The silent connection is kept open, so the program has to run into its own time limit;
          // closing it would tell it at once that no answer is coming.
          open.push_back(c);
          continue;
        }
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) +
                                     "\r\nConnection: close\r\n\r\n" + reply;
        ::send(c, response.data(), response.size(), MSG_NOSIGNAL);
        close(c);
      }
    });
  }
  ~FakeInstance() {
    // The thread must be finished before open is walked, because it adds to that list without a
    // lock.
    stop = true;
    thread.join();
    for (int c : open) close(c);
  }
};

TEST_F(WholeProcess, ForeignListenerLeadsToASystemChosenPort) {
  const std::string pages[] = {
      "",  // no HTTP answer within the probe's limit
      "<html data-app=\"SomethingElse\" data-version=\"1.0.0\">var TOKEN = \"abcdef\"</html>",
      "<html data-app=\"vorlentolvik\" data-version=\"0.1\">var TOKEN = \"abcdef\"</html>",  // other letter case
      "<html data-app=\"VorlenTolvik\" data-version=\"0.1\"></html>",                        // ours, without a token
  };
  // Runs on across the rounds because the log is not emptied: page number three waits for window
  // number three.
  std::size_t opened = 0;
  for (const auto& page : pages) {
    FakeInstance fake(page);
    ASSERT_GE(fake.holder.fd, 0);
    const pid_t pid = start(TOLVIK_BIN);
    const std::string address = waitForWindow(++opened, 10000ms);
    ASSERT_FALSE(address.empty()) << page;
    EXPECT_EQ(address.rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_NE(address, "http://127.0.0.1:47955/") << page;
    // A listener not recognised as this program, or one whose page gives no token, must not be
    // sent a request to quit.
    EXPECT_EQ(fake.quitRequests, 0) << page;
    // It serves on the address it opened.
    EXPECT_NE(get(address).find("data-app=\"VorlenTolvik\""), std::string::npos) << page;
    testing_support::killChild(pid);
  }
}

TEST_F(WholeProcess, QuitEndsTheProcessShortlyAfterTheReply) {
  const pid_t pid = start(TOLVIK_BIN);
  const std::string address = waitForWindow(1);
  ASSERT_FALSE(address.empty());
  HttpRequest quit;
  quit.method = "POST";
  quit.url = address + "api/quit";
  quit.headers = {"X-Token: " + tokenOf(get(address))};
  quit.body = "{}";
  // Taken before sending, so the measured time includes the reply. The process must stay for at
  // least 250 ms, which leaves time for the reply to get out, and be gone before 1500 ms.
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(send(quit).body, "{\"ok\":true}\n");
  EXPECT_EQ(waitExit(pid, 2000ms), 0);
  const auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 1500ms);
}

// The short-limits build: the same program, its activity watch at shortIdleLimits.
TEST_F(WholeProcess, IdleInstanceEndsAfterTheIdleLimitAtTheWatchsNextLook) {
  const pid_t pid = start(TOLVIK_SHORT_BIN);
  const std::string address = waitForWindow(1);
  ASSERT_FALSE(address.empty());
  HttpRequest alive;
  alive.url = address + "alive";
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(send(alive).status, 204);
    std::this_thread::sleep_for(tolvik::shortIdleLimits.idle / 3);
  }
  // The server takes the request's arrival as its time, which is after this and before the reply.
  const auto last = std::chrono::steady_clock::now();
  ASSERT_EQ(send(alive).status, 204);
  // Requests with another Host keep coming but do not count as activity.
  HttpRequest wrongHost = alive;
  wrongHost.headers = {"Host: localhost:47955"};
  std::optional<int> code;
  while (!(code = waitExit(pid, 200ms))) {
    EXPECT_EQ(send(wrongHost).status, 403);
    ASSERT_LT(std::chrono::steady_clock::now() - last, 60s);
  }
  const auto idle = std::chrono::steady_clock::now() - last;
  EXPECT_EQ(*code, 0);
  EXPECT_GE(idle, tolvik::shortIdleLimits.idle);
  EXPECT_LE(idle, tolvik::shortIdleLimits.idle + tolvik::shortIdleLimits.interval + 1500ms);
}

}  // namespace

// The threads of a running process, and whether a library of the given name is mapped into it.
std::size_t threadsOf(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks), {}));
}
bool maps(pid_t pid, const std::string& library) {
  return readFile("/proc/" + std::to_string(pid) + "/maps").find(library) != std::string::npos;
}

// Socket diagnostics tell the account of a new connection on the I/O thread: serving the window's
// first requests starts no thread (the opener may end meanwhile, so fewer is fine).
TEST_F(WholeProcess, FirstConnectionsStartNoThread) {
  env["TMPDIR"] = home.path;
  const pid_t pid = start(TOLVIK_BIN);
  const std::string address = waitForWindow(1);
  ASSERT_FALSE(address.empty());
  const std::size_t beforeAny = threadsOf(pid);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(tokenOf(get(address)).size(), 48u);
  EXPECT_LE(threadsOf(pid), beforeAny) << "a connection's account check started threads";
}

// The site check runs in a child of its own: after /api/news the server has not mapped the HTTP
// client. The worker threads start with the first request that needs them, not before.
TEST_F(WholeProcess, SiteCheckLeavesTheServerWithoutTheHttpClient) {
  env["TMPDIR"] = home.path;
  const pid_t pid = start(TOLVIK_BIN);
  const std::string address = waitForWindow(1);
  ASSERT_FALSE(address.empty());
  const std::string token = tokenOf(get(address));
  ASSERT_EQ(token.size(), 48u);
  const std::size_t beforeWork = threadsOf(pid);

  HttpRequest news;
  news.method = "POST";
  news.url = address + "api/news";
  news.headers = {"X-Token: " + token};
  news.timeoutMs = 15000;
  const auto reply = send(news);
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("\"error\":true"), std::string::npos) << reply.body;  // no site in the test
  EXPECT_FALSE(maps(pid, "libcurl")) << "the server mapped the HTTP client";
  EXPECT_GT(threadsOf(pid), beforeWork) << "the worker threads were running before any work came";
}
