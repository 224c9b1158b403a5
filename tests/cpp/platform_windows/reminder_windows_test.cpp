// The reminder at log-in on Windows (run under Wine): the Run value as `reg query` reads it, the
// balloon's record of a notice, and the ways its wait ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/balloon_windows.h"
#include "platform/autostart.h"
#include "platform/notify.h"
#include "platform/reminder_quit_windows.h"

namespace {

// `reg query` of the value "Tolvik" of the Run key: its output, and whether it found the value.
std::pair<std::string, bool> queryRunValue() {
  // Folding the error stream into the output means that when the value is missing, the tool's own
  // message ends up in the text the test prints.
  FILE* pipe = ::_popen("reg query HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run /v Tolvik 2>&1", "r");
  if (!pipe) return {"", false};
  std::string out;
  char buffer[512];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  // The pipe has to be closed to learn the command's exit status. `reg query` ends with 0 only
  // when it found the value, so that status is the second half of the answer.
  return {out, ::_pclose(pipe) == 0};
}

TEST(LoginStartWindows, RunValueWrittenAndRemoved) {
  const std::string program = "C:\\Program Files\\Tolvik\\tolvik.exe";
  // A result that tests as false means success here, as with the project's other status results,
  // so ASSERT_FALSE stops the test when the value could not be written.
  ASSERT_FALSE(platform::setLoginStart(true, program, {}));
  auto [text, found] = queryRunValue();
  EXPECT_TRUE(found) << text;
  EXPECT_NE(text.find("REG_SZ"), std::string::npos) << text;
  // The program path holds a space, so it must stand in quotes in the Run value, with the option
  // outside them. Otherwise the command could be split at "C:\Program".
  EXPECT_NE(text.find("\"C:\\Program Files\\Tolvik\\tolvik.exe\" --remind"), std::string::npos) << text;

  ASSERT_FALSE(platform::setLoginStart(false, program, {}));
  EXPECT_FALSE(queryRunValue().second);
  EXPECT_FALSE(platform::setLoginStart(false, program, {}));  // off again: nothing to remove, no failure
}

TEST(BalloonWindows, TheNoticeInTheIconsRecord) {
  platform::Notice notice;
  notice.title = "Tolvik";
  notice.text = "🔔 יש 3 פריטים שכדאי לבדוק.";
  notice.detail = "תפילין · של ראש · אבא, מזוזה · מטבח";
  // Made-up handle values: the test only compares them with what comes back in the record, so no
  // real window or icon is needed.
  HWND window = reinterpret_cast<HWND>(0x1234);
  HICON icon = reinterpret_cast<HICON>(0x5678);
  NOTIFYICONDATAW data = platform::windows::balloonData(window, icon, notice);
  EXPECT_EQ(data.cbSize, sizeof(NOTIFYICONDATAW));
  EXPECT_EQ(data.hWnd, window);
  // Masking with the four flags lets the record carry further flags without failing the test,
  // while a missing one of the four still does.
  EXPECT_EQ(data.uFlags & (NIF_INFO | NIF_ICON | NIF_MESSAGE | NIF_TIP), UINT(NIF_INFO | NIF_ICON | NIF_MESSAGE | NIF_TIP));
  EXPECT_EQ(data.uCallbackMessage, platform::windows::balloonMessage);
  EXPECT_EQ(data.hIcon, icon);
  EXPECT_EQ(data.hBalloonIcon, icon);
  EXPECT_EQ(data.dwInfoFlags, DWORD(NIIF_USER | NIIF_LARGE_ICON));
  EXPECT_EQ(data.uVersion, UINT(NOTIFYICON_VERSION_4));
  EXPECT_EQ(std::wstring(data.szInfoTitle), L"Tolvik");
  EXPECT_EQ(std::wstring(data.szTip), L"Tolvik");
  // The balloon has a single text field, so the notice's text and detail are expected in it joined
  // by a newline.
  EXPECT_EQ(std::wstring(data.szInfo),
            L"\U0001F514 \u05D9\u05E9 3 \u05E4\u05E8\u05D9\u05D8\u05D9\u05DD \u05E9\u05DB\u05D3\u05D0\u05D9 "
            L"\u05DC\u05D1\u05D3\u05D5\u05E7.\n\u05EA\u05E4\u05D9\u05DC\u05D9\u05DF \u00B7 \u05E9\u05DC "
            L"\u05E8\u05D0\u05E9 \u00B7 \u05D0\u05D1\u05D0, \u05DE\u05D6\u05D5\u05D6\u05D4 \u00B7 "
            L"\u05DE\u05D8\u05D1\u05D7");

  // Without the logo, the system's information icon.
  EXPECT_EQ(platform::windows::balloonData(window, nullptr, notice).dwInfoFlags, DWORD(NIIF_INFO));
}

TEST(BalloonWindows, LongTextCutWithoutSplittingACharacter) {
  platform::Notice notice;
  notice.title = "Tolvik";
  // 254 units of "a", then an emoji (two units): the field holds 255 and its zero, so the emoji
  // goes whole
  notice.text = std::string(254, 'a') + "🔔 and more";
  NOTIFYICONDATAW data = platform::windows::balloonData(nullptr, nullptr, notice);
  EXPECT_EQ(std::wstring(data.szInfo), std::wstring(254, L'a'));
  // One-unit characters must fill the field to its last place: 300 units come back as 255. A cut
  // that stopped at 254 regardless of what stands there would pass the emoji case but fail here.
  notice.text = std::string(300, 'b');
  data = platform::windows::balloonData(nullptr, nullptr, notice);
  EXPECT_EQ(std::wstring(data.szInfo), std::wstring(255, L'b'));
}

// The notice's hidden window on a thread of its own, as the reminder runs it, with a stand-in for
// the notification area (Wine without a display has none). The thread is left behind when the wait
// never ends, so a test fails instead of hanging.
struct WaitingNotice {
  // The promises are shared because the detached thread can outlive this object. It holds its own
  // references, so setting a value late still reaches a live promise.
  std::shared_ptr<std::promise<HWND>> shown = std::make_shared<std::promise<HWND>>();
  std::shared_ptr<std::promise<platform::NoticeEnd>> end = std::make_shared<std::promise<platform::NoticeEnd>>();
  // The futures are taken from the promises above, so they must stay declared after them: members
  // are initialised in order of declaration.
  std::future<HWND> shownFuture = shown->get_future();
  std::future<platform::NoticeEnd> endFuture = end->get_future();

  explicit WaitingNotice(std::chrono::milliseconds wait) {
    // The captures are copies of the shared pointers and not `this`, which may be gone by the time
    // the thread finishes.
    std::thread([shown = shown, end = end, wait] {
      platform::windows::NoticeSteps steps;
      // Called on the notice's thread once the window exists. It hands the handle to the test and
      // reports the balloon as shown.
      steps.show = [shown](HWND window) {
        shown->set_value(window);
        return true;
      };
      steps.hide = [](HWND) {};
      end->set_value(platform::windows::runNoticeWindow(wait, steps));
    }).detach();
  }
  // Call this once per notice, since `get` empties the future, and keep the handle. Null means
  // that no window came within ten seconds.
  HWND window() {
    return shownFuture.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? shownFuture.get() : nullptr;
  }
  // Only waits and leaves the value in place, so `endFuture.get()` can still be called afterwards.
  bool endedWithin(std::chrono::milliseconds limit) { return endFuture.wait_for(limit) == std::future_status::ready; }
};

template <class F>
F user32(const char* name) {
  // The library is never released, so the function pointer stays valid for the callers that keep
  // it in a static.
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(::LoadLibraryW(L"user32.dll"), name)));
}

// The window belongs to another thread, so the message is queued without waiting for it to be
// handled. A failed assertion here leaves only this helper, and the calling test goes on.
void post(HWND window, UINT message, LPARAM lParam = 0) {
  static const auto postMessage = user32<decltype(&::PostMessageW)>("PostMessageW");
  ASSERT_TRUE(postMessage && postMessage(window, message, 0, lParam));
}

bool isWindow(HWND window) {
  static const auto isWindowFn = user32<decltype(&::IsWindow)>("IsWindow");
  return isWindowFn(window);
}

using namespace std::chrono_literals;

TEST(NoticeWaitWindows, ClosingTheHiddenWindowOrAClickEndsTheWait) {
  struct Case {
    const char* what;
    UINT message;
    LPARAM lParam;
    platform::NoticeEnd end;
  };
  const Case cases[] = {
      {"WM_CLOSE", WM_CLOSE, 0, platform::NoticeEnd::ended},
      {"a click on the balloon", platform::windows::balloonMessage, NIN_BALLOONUSERCLICK, platform::NoticeEnd::acted},
  };
  for (const Case& c : cases) {
    // With a limit of ten minutes, an end seen within ten seconds must come from the posted
    // message and not from the limit.
    WaitingNotice notice(std::chrono::minutes(10));
    HWND window = notice.window();
    ASSERT_TRUE(window) << c.what;
    post(window, c.message, c.lParam);
    ASSERT_TRUE(notice.endedWithin(10s)) << c.what << " left the reminder waiting";
    EXPECT_EQ(notice.endFuture.get(), c.end) << c.what;
    EXPECT_FALSE(isWindow(window)) << "the hidden window goes with the notice";
  }
}

TEST(NoticeWaitWindows, TheQuitEventEndsTheWaitAndIsWaitedFor) {
  EXPECT_TRUE(platform::windows::endRunningReminders(1s)) << "no reminder runs: nothing to wait for";
  WaitingNotice notice(std::chrono::minutes(10));
  // Waiting for the window first matters: asked too early, the call below could find no reminder
  // and return true without having ended anything.
  ASSERT_TRUE(notice.window());
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform::windows::endRunningReminders(10s));
  // Well under the ten seconds allowed, which shows that the call returned because the reminder
  // ended and not because its time ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  ASSERT_TRUE(notice.endedWithin(5s)) << "the quit event left the reminder waiting";
  EXPECT_EQ(notice.endFuture.get(), platform::NoticeEnd::ended);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the account's identifier open.
  EXPECT_EQ(platform::windows::reminderQuitEventName().rfind(L"Local\\VorlenTolvik.remind.S-1-", 0), 0u);
}

// The installer's helper, built beside the tests: ends a waiting reminder of this account in
// another process, and waits for it.
TEST(NoticeWaitWindows, TheInstallersHelperEndsAWaitingReminder) {
  std::wstring self(MAX_PATH, L'\0');
  // The returned length excludes the closing zero, so the resize drops the unused padding, which
  // would otherwise end up inside the path.
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::wstring helper = self.substr(0, self.find_last_of(L"\\/") + 1) + L"tolvik-quit.exe";
  ASSERT_NE(::GetFileAttributesW(helper.c_str()), INVALID_FILE_ATTRIBUTES) << "the Windows build makes tolvik-quit.exe";

  WaitingNotice notice(std::chrono::minutes(10));
  ASSERT_TRUE(notice.window());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets a modifiable string of its own.
  std::wstring line = L"\"" + helper + L"\"";
  ASSERT_TRUE(::CreateProcessW(helper.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
  const DWORD waited = ::WaitForSingleObject(process.hProcess, 30000);
  // Starts as a value other than 0, so a failed query of the exit code can't pass for success.
  DWORD code = 99;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Checked only after both handles are closed, because a failed ASSERT leaves the test at once.
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the helper did not end";
  EXPECT_EQ(code, 0u) << "the helper says a copy still runs";
  ASSERT_TRUE(notice.endedWithin(5s)) << "the helper left the reminder waiting";
  EXPECT_EQ(notice.endFuture.get(), platform::NoticeEnd::ended);
}

TEST(NoticeWaitWindows, TheLimitEndsTheWait) {
  WaitingNotice notice(300ms);
  ASSERT_TRUE(notice.window());
  ASSERT_TRUE(notice.endedWithin(10s));
  EXPECT_EQ(notice.endFuture.get(), platform::NoticeEnd::ended);
}

}  // namespace
