// A program that is waited for on Windows: at the limit it ends with everything it started.
#include <windows.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/processes.h"
#include "platform_windows/windows_fixture.h"

namespace windows_test {
namespace {

using namespace std::chrono_literals;

std::string selfPath() {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return narrow(std::wstring(path, length));
}

// Not a test: the program that the test below starts (and that starts itself once more). Each
// writes its process id into the folder named by TOLVIK_RUN_CHILD, then waits a minute.
TEST(WindowsRunChild, DISABLED_StartsAnotherThenWaits) {
  auto folder = testing_support::getEnv("TOLVIK_RUN_CHILD");
  if (!folder) GTEST_SKIP();
  const bool grandchild = testing_support::getEnv("TOLVIK_RUN_GRANDCHILD").has_value();
  std::ofstream(platform::pathFromUtf8(*folder + (grandchild ? "\\grandchild" : "\\child")))
      << ::GetCurrentProcessId();
  if (!grandchild) {
    testing_support::setEnv("TOLVIK_RUN_GRANDCHILD", "1");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring line = L"\"" + wide(selfPath()) +
                        L"\" --gtest_also_run_disabled_tests --gtest_filter=WindowsRunChild.DISABLED_StartsAnotherThenWaits";
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      ::CloseHandle(info.hThread);
      ::CloseHandle(info.hProcess);
    }
  }
  std::this_thread::sleep_for(60s);
}

bool stillRunning(const std::string& idFile) {
  std::ifstream in(platform::pathFromUtf8(idFile));
  DWORD id = 0;
  if (!(in >> id)) return false;
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
  if (!process) return false;
  bool running = ::WaitForSingleObject(process, 2000) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

class WindowsRun : public WindowsTest {};

TEST_F(WindowsRun, AtTheLimitTheProgramEndsWithWhatItStarted) {
  setEnv("TOLVIK_RUN_CHILD", rootText);
  setEnv("TOLVIK_RUN_GRANDCHILD", std::nullopt);
  const auto started = std::chrono::steady_clock::now();
  // Ended as soon as both have written their ids.
  platform::RunResult run = platform::runAndWait(
      selfPath(), {"--gtest_also_run_disabled_tests", "--gtest_filter=WindowsRunChild.DISABLED_StartsAnotherThenWaits"},
      20s, [&] { return existsWide(underWide("grandchild")); });
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  ASSERT_TRUE(existsWide(underWide("child")));
  ASSERT_TRUE(existsWide(underWide("grandchild")));
  EXPECT_FALSE(stillRunning(under("child")));
  EXPECT_FALSE(stillRunning(under("grandchild")));

  // At the time limit likewise.
  fs::remove(root / "child");
  fs::remove(root / "grandchild");
  run = platform::runAndWait(selfPath(),
                             {"--gtest_also_run_disabled_tests", "--gtest_filter=WindowsRunChild.DISABLED_StartsAnotherThenWaits"},
                             3s);
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.timedOut);
  EXPECT_FALSE(stillRunning(under("child")));
  EXPECT_FALSE(stillRunning(under("grandchild")));

  EXPECT_FALSE(platform::runAndWait(under("missing.exe"), {}, 1s).started);
}

}  // namespace
}  // namespace windows_test
