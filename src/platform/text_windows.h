#pragma once
// Windows: the UTF-8 <-> UTF-16 conversion of every text that crosses into the system, and the
// system's own failure texts. Used by the *_windows.cpp files only.
#include <windows.h>

#include <string>
#include <string_view>

#include "common/outcome.h"

namespace platform::windows {

inline std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

inline std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                     nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                          nullptr);
  return out;
}

// The system's description of `error` in the user's language, without the trailing line break;
// `module` names a library whose own messages are meant (WinHTTP's, say).
inline std::string systemMessage(DWORD error, HMODULE module = nullptr) {
  wchar_t* buffer = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                (module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
  DWORD length = ::FormatMessageW(flags, module, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  if (text.empty()) return "system error " + std::to_string(error);
  return narrow(text);
}

inline tolvik::Failure systemFailure(DWORD error) { return tolvik::Failure{systemMessage(error)}; }
inline tolvik::Failure lastFailure() { return systemFailure(::GetLastError()); }

// An environment variable (names are compared without regard to letter case); empty when unset.
inline std::string envValue(const wchar_t* name) {
  DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  DWORD got = ::GetEnvironmentVariableW(name, value.data(), size);
  if (got == 0 || got >= size) return {};
  value.resize(got);
  return narrow(value);
}

}  // namespace platform::windows
