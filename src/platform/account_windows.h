#pragma once
// Windows: the current account's security id. Used by the *_windows.cpp files only.
#include <windows.h>
#include <sddl.h>

#include <string>

namespace platform::windows {

// The current user's security id as text ("S-1-5-21-..."), empty when it can't be had.
inline std::wstring currentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  std::wstring sid;
  wchar_t* text = nullptr;
  if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    sid = text;
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return sid;
}

}  // namespace platform::windows
