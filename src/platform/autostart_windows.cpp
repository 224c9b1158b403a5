// The reminder at log-in on Windows: the value "Tolvik" of the user's Run key, holding the quoted
// path of this program and --remind. The uninstaller removes the value too.
#include <windows.h>

#include <string>

#include "platform/command_line_windows.h"
#include "platform/autostart.h"
#include "platform/text_windows.h"

namespace platform {
namespace {

constexpr const wchar_t* runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* valueName = L"Tolvik";

}  // namespace

bool loginStartPresent() {
  return ::RegGetValueW(HKEY_CURRENT_USER, runKey, valueName, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

tolvik::Status setLoginStart(bool on, const std::string& program, const FileWriter&) {
  if (on && program.empty()) return tolvik::Failure{"the program's path is not known"};
  HKEY key = nullptr;
  LSTATUS opened = on ? ::RegCreateKeyExW(HKEY_CURRENT_USER, runKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
                      : ::RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_SET_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND && !on) return std::nullopt;
  if (opened != ERROR_SUCCESS) return windows::systemFailure(static_cast<DWORD>(opened));
  LSTATUS done;
  if (on) {
    const std::wstring command = windows::commandLine(windows::wide(program), {L"--remind"});
    done = ::RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  } else {
    done = ::RegDeleteValueW(key, valueName);
    if (done == ERROR_FILE_NOT_FOUND) done = ERROR_SUCCESS;
  }
  ::RegCloseKey(key);
  if (done != ERROR_SUCCESS) return windows::systemFailure(static_cast<DWORD>(done));
  return std::nullopt;
}

}  // namespace platform
