// A program that is waited for: arguments, the end of its whole process group at the limit, after
// its own end and when the caller says it is finished.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "platform/processes.h"
#include "support/stub_programs.h"

namespace platform_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// True while `pid` runs (an ended process that was not reaped yet counts as ended).
bool running(pid_t pid) {
  std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = text.rfind(')');
  return close != std::string::npos && text.size() > close + 2 && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (running(pid) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return !running(pid);
}

std::vector<pid_t> readPids(const fs::path& file) {
  std::istringstream in(readFile(file));
  std::vector<pid_t> pids;
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

class PlatformRun : public StubPrograms {
 protected:
  // A browser stand-in that starts a helper of its own, records both ids, then does `then`.
  void browserStub(const std::string& then) {
    stub("browser",
         "sleep 1000 &\n"
         "echo \"$$ $!\" > \"$STUB_LOG/pids.tmp\"; mv \"$STUB_LOG/pids.tmp\" \"$STUB_LOG/pids\"\n" + then);
  }
  std::vector<pid_t> pids() const { return readPids(logs / "pids"); }
};

TEST_F(PlatformRun, PassesEachArgumentOnItsOwnAndWaitsForTheEnd) {
  stub("browser", "sleep 0.3");
  const std::vector<std::string> args = {"--headless=new", "--print-to-pdf=/tmp/my list \"2\".pdf.part.pdf",
                                         "http://127.0.0.1:1/kit?job=a&b"};
  auto before = Clock::now();
  auto result = platform::runAndWait("browser", args, 10s);
  EXPECT_GE(Clock::now() - before, 300ms);
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  EXPECT_THAT(calls("browser"), ::testing::ElementsAre(::testing::ElementsAreArray(args)));
  // A full path works as well as a name on PATH.
  EXPECT_TRUE(platform::runAndWait((bin / "browser").string(), {}, 10s).started);
}

TEST_F(PlatformRun, AtTheLimitTheProgramAndEverythingItStartedAreKilled) {
  browserStub("sleep 1000");
  auto before = Clock::now();
  auto result = platform::runAndWait("browser", {}, 700ms);
  auto took = Clock::now() - before;
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timedOut);
  EXPECT_GE(took, 700ms);
  EXPECT_LT(took, 3s);
  auto ids = pids();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_TRUE(endsWithin(ids[0], 2s)) << "the program";
  EXPECT_TRUE(endsWithin(ids[1], 2s)) << "the helper it started";
}

TEST_F(PlatformRun, HelpersLeftBehindByANormalEndAreKilled) {
  browserStub("exit 0");
  auto result = platform::runAndWait("browser", {}, 20s);
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  auto ids = pids();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_TRUE(endsWithin(ids[1], 2s));
}

TEST_F(PlatformRun, FinishedEndsTheRunWithoutWaitingForTheLimit) {
  browserStub("echo done > \"$STUB_LOG/output\"; sleep 1000");
  int asked = 0;
  auto before = Clock::now();
  auto result = platform::runAndWait("browser", {}, 30s, [&] {
    ++asked;
    return fs::exists(logs / "output");
  });
  auto took = Clock::now() - before;
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  EXPECT_LT(took, 5s);
  EXPECT_GE(asked, 1);
  // About twice a second: not a busy loop.
  EXPECT_LE(asked, std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 400 + 1);
  auto ids = pids();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_TRUE(endsWithin(ids[0], 2s));
  EXPECT_TRUE(endsWithin(ids[1], 2s));
}

TEST_F(PlatformRun, AProgramThatCannotStartIsReportedSo) {
  EXPECT_FALSE(platform::runAndWait("missing", {}, 1s).started);
  writeFile(bin / "broken", "#!/nonexistent/interpreter\n");
  fs::permissions(bin / "broken", fs::perms::owner_all);
  auto result = platform::runAndWait("broken", {}, 1s);
  EXPECT_FALSE(result.started);
  EXPECT_FALSE(result.timedOut);
}

}  // namespace
}  // namespace platform_test
