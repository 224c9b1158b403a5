// Windows: files created new without following links, written so that they survive a power cut,
// moved over their targets (waiting out a scanner or indexer that holds the target open), and the
// private folder that stands in for a missing base location.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <thread>
#include <utility>

#include "platform/account_windows.h"
#include "platform/durable_files.h"
#include "platform/failure_points.h"
#include "platform/support_windows.h"
#include "platform/text_windows.h"

namespace platform {
namespace {

using windows::lastFailure;
using windows::systemFailure;
using windows::wide;

using windows::Handle;

bool writeAll(HANDLE file, std::string_view content) {
  if (failsNow(FailurePoint::write)) {
    ::SetLastError(ERROR_DISK_FULL);
    return false;
  }
  while (!content.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, content.data(), chunk, &written, nullptr)) return false;
    content.remove_prefix(written);
  }
  return true;
}

bool flushed(HANDLE file) {
  if (failsNow(FailurePoint::flush)) {
    ::SetLastError(ERROR_IO_DEVICE);
    return false;
  }
  return ::FlushFileBuffers(file);
}

// How long a replace waits for a target that another program holds open.
constexpr auto replaceWait = std::chrono::seconds(2);
constexpr auto replaceStep = std::chrono::milliseconds(50);

bool worthRetrying(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}


}  // namespace

tolvik::Result<NewFile> NewFile::create(const std::string& path) {
  // CREATE_NEW fails on any name that exists; with FILE_FLAG_OPEN_REPARSE_POINT a link there is
  // never followed, a dangling one included.
  HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastFailure();
  return NewFile(reinterpret_cast<std::intptr_t>(file));
}

void NewFile::drop() {
  if (handle_ != closed) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = closed;
}

tolvik::Status NewFile::append(std::string_view piece) {
  if (!writeAll(reinterpret_cast<HANDLE>(handle_), piece)) return lastFailure();
  appended_ += piece.size();
  return std::nullopt;
}

void NewFile::startFlush() {
  // Windows has no call that only starts a flush; close(Flush::toDisk) does it all.
}

tolvik::Status NewFile::close(Flush flush) {
  Handle file(reinterpret_cast<HANDLE>(std::exchange(handle_, closed)));
  if (flush == Flush::toDisk && !flushed(file.value)) return lastFailure();
  HANDLE closing = std::exchange(file.value, nullptr);
  if (!::CloseHandle(closing)) return lastFailure();
  return std::nullopt;
}

tolvik::Status removeFile(const std::string& path) {
  // DeleteFileW removes a link itself and refuses a folder.
  if (::DeleteFileW(wide(path).c_str())) return std::nullopt;
  DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
  return systemFailure(error);
}

tolvik::Status renameOver(const std::string& from, const std::string& to) {
  const std::wstring source = wide(from), target = wide(to);
  {
    // The content is on the disk before the name points to it.
    Handle file(::CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.ok()) return lastFailure();
    if (!::FlushFileBuffers(file.value)) return lastFailure();
  }
  // A virus scanner or the search indexer may hold the target open for a moment.
  const auto giveUp = std::chrono::steady_clock::now() + replaceWait;
  for (;;) {
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return std::nullopt;
    DWORD error = ::GetLastError();
    if (!worthRetrying(error) || std::chrono::steady_clock::now() >= giveUp) return systemFailure(error);
    std::this_thread::sleep_for(replaceStep);
  }
}

tolvik::Status renameOverFreeingLater(const std::string& from, const std::string& to, const LaterTask&) {
  // MoveFileEx lets the replaced file go itself; nothing is kept for later.
  return renameOver(from, to);
}

tolvik::Status syncFolder(const std::string& folder) {
  // A folder's entries can't be flushed by themselves on Windows; the file system journals them,
  // and renames are made with MOVEFILE_WRITE_THROUGH. What is left to check is that it is a folder.
  DWORD attributes = ::GetFileAttributesW(wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastFailure();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return systemFailure(ERROR_DIRECTORY);
  return std::nullopt;
}

tolvik::Result<std::string> linkTarget(const std::string& path) {
  const std::wstring name = wide(path);
  DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  // A symbolic link or junction: the system follows the whole chain; a dangling or looping one fails.
  Handle file(::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.ok()) return lastFailure();
  std::wstring final(32768, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(file.value, final.data(), static_cast<DWORD>(final.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= final.size()) return lastFailure();
  final.resize(length);
  // "\\?\C:\..." back to "C:\...", and "\\?\UNC\server\..." to "\\server\...".
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) final = L"\\" + final.substr(7);
  else if (final.rfind(L"\\\\?\\", 0) == 0) final = final.substr(4);
  return windows::narrow(final);
}

tolvik::Status makePrivateFolder(const std::string& folder) {
  const std::wstring name = wide(folder);
  // Protected access list: the current user alone, folder and everything made inside it.
  std::wstring sid = windows::currentUserSid();
  if (sid.empty()) return lastFailure();
  std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return lastFailure();
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  BOOL made = ::CreateDirectoryW(name.c_str(), &security);
  DWORD error = made ? ERROR_SUCCESS : ::GetLastError();
  ::LocalFree(descriptor);
  if (made) return std::nullopt;
  if (error != ERROR_ALREADY_EXISTS) return systemFailure(error);
  // Something stands there: only a real folder (no link or junction) owned by this user will do.
  DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastFailure();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return systemFailure(ERROR_ACCESS_DENIED);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR ownerDescriptor = nullptr;
  if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &ownerDescriptor) != ERROR_SUCCESS)
    return systemFailure(ERROR_ACCESS_DENIED);
  wchar_t* ownerText = nullptr;
  bool ours = owner && ::ConvertSidToStringSidW(owner, &ownerText) && sid == ownerText;
  if (ownerText) ::LocalFree(ownerText);
  ::LocalFree(ownerDescriptor);
  if (!ours) return systemFailure(ERROR_ACCESS_DENIED);
  return std::nullopt;
}

}  // namespace platform
