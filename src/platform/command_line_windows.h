#pragma once
// Windows: the command line of a program started with separate arguments.
#include <string>
#include <vector>

namespace platform::windows {

// One argument as the C runtime's command-line parser (and CommandLineToArgvW) reads it back:
// left bare when it holds no space, tab, line break or double quote and is not empty; otherwise in
// double quotes, with each quote escaped and the backslashes before a quote or the closing quote
// doubled.
std::wstring quoteArgument(const std::wstring& argument);

// The whole command line: the program in quotes (a program path holds no quote), then each argument.
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace platform::windows
