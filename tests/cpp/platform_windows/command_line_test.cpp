// The command line of a started program: each argument comes back whole from the system's own
// parser, whatever spaces, quotes and backslashes it holds.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/command_line_windows.h"
#include "platform/text_windows.h"

namespace {

using platform::windows::commandLine;
using platform::windows::quoteArgument;

// The arguments CommandLineToArgvW reads from `line` (the first, the program, left out).
std::vector<std::wstring> parsed(const std::wstring& line) {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out;
  for (int i = 1; i < count; ++i) out.emplace_back(args[i]);
  ::LocalFree(args);
  return out;
}

TEST(WindowsCommandLine, QuotingTable) {
  struct Case {
    std::wstring argument, quoted;
  };
  const std::vector<Case> cases = {
      {L"--no-first-run", L"--no-first-run"},
      {L"", L"\"\""},
      {L"C:\\Program Files\\Tolvik", L"\"C:\\Program Files\\Tolvik\""},
      {L"a\\\\b", L"a\\\\b"},                            // backslashes alone stay as they are
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},            // quotes escaped
      {L"a\\\"b", L"\"a\\\\\\\"b\""},                    // a backslash before a quote doubled, then the quote
      {L"C:\\my folder\\", L"\"C:\\my folder\\\\\""},    // a trailing backslash doubled before the closing quote
      {L"C:\\my folder\\\\", L"\"C:\\my folder\\\\\\\\\""},
      {L"tab\there", L"\"tab\there\""},
      {L"--user-data-dir=C:\\Users\\דוד כהן\\AppData\\Local\\VorlenTolvik\\window",
       L"\"--user-data-dir=C:\\Users\\דוד כהן\\AppData\\Local\\VorlenTolvik\\window\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteArgument(c.argument), c.quoted) << platform::windows::narrow(c.argument);
    EXPECT_EQ(parsed(L"x.exe " + quoteArgument(c.argument)), std::vector<std::wstring>{c.argument})
        << platform::windows::narrow(c.argument);
  }
}

TEST(WindowsCommandLine, WholeLineGivesBackEveryArgument) {
  const std::vector<std::wstring> args = {L"url.dll,FileProtocolHandler", L"C:\\Users\\x\\Documents\\Tolvik\\רשימה לסופר.pdf",
                                          L"", L"end\\", L"\"quoted\""};
  const std::wstring line = commandLine(L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", args);
  EXPECT_EQ(line.rfind(L"\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" ", 0), 0u);
  EXPECT_EQ(parsed(line), args);
}

}  // namespace
