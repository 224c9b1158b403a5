// The site check's child on Windows: its output read from the pipe, its exit code, and each way it
// fails made to happen with this test program as the child.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/child_process.h"
#include "platform_windows/windows_fixture.h"

namespace windows_test {
namespace {

using namespace std::chrono_literals;
using End = platform::ChildAnswer::End;

std::string thisProgram() {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return narrow(std::wstring(path, length));
}

// Not a test: the child of the tests below, doing what TOLVIK_CHILD_DOES says. (GoogleTest writes
// its own lines first, which the tests allow for.)
TEST(WindowsChildProcess, DISABLED_Child) {
  const auto does = testing_support::getEnv("TOLVIK_CHILD_DOES");
  if (!does) GTEST_SKIP();
  if (*does == "say") {
    platform::writeToParent("\nhello");
    std::_Exit(3);
  }
  if (*does == "flood") platform::writeToParent(std::string(100000, 'x'));
  if (*does == "hang") std::this_thread::sleep_for(60s);
  std::_Exit(0);
}

platform::ChildAnswer runAsChild(const std::string& does, std::chrono::milliseconds limit, std::size_t maxBytes) {
  testing_support::setEnv("TOLVIK_CHILD_DOES", does);
  auto answer = platform::runChild(thisProgram(),
                                   {"--gtest_also_run_disabled_tests", "--gtest_filter=WindowsChildProcess.DISABLED_Child"},
                                   limit, maxBytes);
  testing_support::unsetEnv("TOLVIK_CHILD_DOES");
  return answer;
}

TEST(WindowsChildProcess, OutputExitCodeAndFailures) {
  const auto said = runAsChild("say", 20s, 65536);
  EXPECT_EQ(said.end, End::exited);
  EXPECT_EQ(said.exitCode, 3);
  EXPECT_TRUE(said.output.ends_with("\nhello")) << said.output;

  EXPECT_EQ(runAsChild("flood", 20s, 1000).end, End::tooLong);

  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(runAsChild("hang", 1500ms, 65536).end, End::timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);

  EXPECT_EQ(platform::runChild("C:\\nowhere\\none.exe", {}, 1s, 100).end, End::notStarted);
}

}  // namespace
}  // namespace windows_test
