// The reminder at log-in on Windows (run under Wine): the Run value as `reg query` reads it, and
// the balloon's record of a notice.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/balloon_windows.h"
#include "platform/autostart.h"
#include "platform/notify.h"

namespace {

// `reg query` of the value "Tolvik" of the Run key: its output, and whether it found the value.
std::pair<std::string, bool> queryRunValue() {
  FILE* pipe = ::_popen("reg query HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run /v Tolvik 2>&1", "r");
  if (!pipe) return {"", false};
  std::string out;
  char buffer[512];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  return {out, ::_pclose(pipe) == 0};
}

TEST(LoginStartWindows, RunValueWrittenAndRemoved) {
  const std::string program = "C:\\Program Files\\Tolvik\\tolvik.exe";
  ASSERT_FALSE(platform::setLoginStart(true, program, {}));
  auto [text, found] = queryRunValue();
  EXPECT_TRUE(found) << text;
  EXPECT_NE(text.find("REG_SZ"), std::string::npos) << text;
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
  HWND window = reinterpret_cast<HWND>(0x1234);
  HICON icon = reinterpret_cast<HICON>(0x5678);
  NOTIFYICONDATAW data = platform::windows::balloonData(window, icon, notice);
  EXPECT_EQ(data.cbSize, sizeof(NOTIFYICONDATAW));
  EXPECT_EQ(data.hWnd, window);
  EXPECT_EQ(data.uFlags & (NIF_INFO | NIF_ICON | NIF_MESSAGE | NIF_TIP), UINT(NIF_INFO | NIF_ICON | NIF_MESSAGE | NIF_TIP));
  EXPECT_EQ(data.uCallbackMessage, platform::windows::balloonMessage);
  EXPECT_EQ(data.hIcon, icon);
  EXPECT_EQ(data.hBalloonIcon, icon);
  EXPECT_EQ(data.dwInfoFlags, DWORD(NIIF_USER | NIIF_LARGE_ICON));
  EXPECT_EQ(data.uVersion, UINT(NOTIFYICON_VERSION_4));
  EXPECT_EQ(std::wstring(data.szInfoTitle), L"Tolvik");
  EXPECT_EQ(std::wstring(data.szTip), L"Tolvik");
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
  notice.text = std::string(300, 'b');
  data = platform::windows::balloonData(nullptr, nullptr, notice);
  EXPECT_EQ(std::wstring(data.szInfo), std::wstring(255, L'b'));
}

}  // namespace
