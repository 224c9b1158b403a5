// Windows: the per-user folders.
#include "platform/folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/support_windows.h"
#include "platform/text_windows.h"

namespace platform {

namespace windows {

std::string withoutTrailingSeparators(std::string path) {
  // Stops at a separator that follows a colon: "C:\Data\" becomes "C:\Data", but "C:\" stays
  // whole, because "C:" alone means the current folder of that drive.
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') && path[path.size() - 2] != ':')
    path.pop_back();
  return path;
}

std::string envFolder(const wchar_t* name) { return withoutTrailingSeparators(envValue(name)); }

}  // namespace windows

using windows::envFolder;
using windows::narrow;
using windows::systemProcedure;
using windows::withoutTrailingSeparators;

std::string homeDir() { return envFolder(L"USERPROFILE"); }
std::string configBase() { return envFolder(L"AppData"); }
std::string localDataBase() { return envFolder(L"LocalAppData"); }

std::string documentsBase() {
  using GetKnownFolder = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  using FreeTaskMemory = void(WINAPI*)(LPVOID);
  // Both functions are looked up at the first call and kept for the rest of the run, a failed
  // lookup included.
  static const auto getKnownFolder = systemProcedure<GetKnownFolder>(L"shell32.dll", "SHGetKnownFolderPath");
  static const auto freeTaskMemory = systemProcedure<FreeTaskMemory>(L"ole32.dll", "CoTaskMemFree");
  if (!getKnownFolder) return {};
  PWSTR found = nullptr;
  HRESULT result = getKnownFolder(FOLDERID_Documents, 0, nullptr, &found);
  std::string path;
  if (result == S_OK && found) path = narrow(std::wstring_view(found, wcsnlen(found, 32768)));
  // The text belongs to the caller even when the call failed, so it is freed whatever `result`
  // says, and only after `path` has its own copy.
  if (found && freeTaskMemory) freeTaskMemory(found);
  return withoutTrailingSeparators(path);
}

std::string tempDir() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  // On success the length leaves out the closing zero, so it is at most MAX_PATH + 1; a larger
  // number is the size the buffer would have needed, and the buffer then holds no path.
  if (length == 0 || length > MAX_PATH + 1) return "C:\\Windows\\Temp";
  return withoutTrailingSeparators(narrow(std::wstring_view(buffer, length)));
}

}  // namespace platform
