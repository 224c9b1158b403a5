// A process that saves the data document in a loop is killed at random moments; after every kill
// "data.json" must hold one whole document of those that were sent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "shell/route.h"
#include "storage_fixture.h"

extern char** environ;

namespace storage_test {
namespace {

constexpr int documentCount = 12;
constexpr const char* pipeVariable = "TOLVIK_CRASH_TEST_PIPE";

// Documents of different sizes (up to about 1.5 MB), so that a kill can land in any step of a save.
std::string documentFor(int k) {
  std::string people;
  for (int i = 0; i < 1000 + k * 1500; ++i) {
    if (i) people += ",\n ";
    people += "{\"id\":\"p" + std::to_string(i) + "\",\"name\":\"אדם " + std::to_string(k) + "\"}";
  }
  return "{\"round\":" + std::to_string(k) + ",\"people\":[" + people + "]}";
}

// Run only as the child of the crash test: saves through /api/data until killed, and tells the
// parent through the pipe after each save.
TEST(StorageCrashChild, DISABLED_SavesInALoop) {
  const char* pipe = std::getenv(pipeVariable);
  ASSERT_NE(pipe, nullptr);
  int fd = std::atoi(pipe);
  tolvik::RouteTable table;
  tolvik::addStorageRoutes(table, tolvik::ServerContext{});
  tolvik::Request request;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int k = 0; std::chrono::steady_clock::now() < until; k = (k + 1) % documentCount) {
    request.body = documentFor(k);
    tolvik::Outcome outcome = table.at("/api/data").api(request);
    ASSERT_EQ(outcome.kind, tolvik::Outcome::Kind::None) << outcome.message;
    char saved = 's';
    if (::write(fd, &saved, 1) != 1) return;  // the parent is gone
  }
}

using StorageCrashTest = StorageTest;

TEST_F(StorageCrashTest, KilledSaverAlwaysLeavesAWholeDocument) {
  std::vector<std::string> documents;
  for (int k = 0; k < documentCount; ++k) documents.push_back(documentFor(k));
  std::mt19937 random(20260101);
  std::uniform_int_distribution<int> pause(0, 30000);  // microseconds after the first save
  fs::path data = config() / "data.json";
  std::string self = fs::read_symlink("/proc/self/exe").string();
  int kills = 0, afterFirstSave = 0;

  for (int round = 0; round < 200; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETFD, 0);  // the child keeps the write end
    ::setenv(pipeVariable, std::to_string(fds[1]).c_str(), 1);
    std::vector<std::string> args = {self, "--gtest_filter=StorageCrashChild.DISABLED_SavesInALoop",
                                     "--gtest_also_run_disabled_tests", "--gtest_brief=1"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    ::close(fds[1]);

    // Mostly after some saves, sometimes before the child has begun.
    if (round % 10 != 0) {
      char saved;
      if (::read(fds[0], &saved, 1) == 1) ++afterFirstSave;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fds[0]);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++kills;

    if (!fs::exists(data)) {
      ASSERT_EQ(afterFirstSave, 0) << "a save was answered but no data.json exists";
      continue;
    }
    std::string stored = readFile(data);
    ASSERT_TRUE(json::isValid(stored)) << "round " << round << ": data.json does not parse";
    bool sent = false;
    for (const std::string& document : documents) sent = sent || stored == document;
    ASSERT_TRUE(sent) << "round " << round << ": data.json is not one of the documents sent";
  }
  ::unsetenv(pipeVariable);
  EXPECT_GE(kills, 190);  // nearly every child was still saving when it was killed
  EXPECT_GE(afterFirstSave, 170);
}

}  // namespace
}  // namespace storage_test
