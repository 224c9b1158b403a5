// The site channel on Windows: WinHTTP, with the system's certificates and proxy settings.
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/text_windows.h"

namespace platform {
namespace {

struct Internet {
  HINTERNET value = nullptr;
  ~Internet() {
    if (value) ::WinHttpCloseHandle(value);
  }
};

tolvik::Failure winHttpFailure(DWORD error) {
  static const HMODULE library = ::GetModuleHandleW(L"winhttp.dll");
  if (error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST && library)
    return tolvik::Failure{windows::systemMessage(error, library)};
  return windows::systemFailure(error);
}

// Ends the request when the whole exchange has not finished by `deadline`: closing its handle
// makes the call that waits on it return with a failure.
class Watchdog {
 public:
  Watchdog(HINTERNET request, std::chrono::steady_clock::time_point deadline)
      : request_(request), thread_([this, deadline] {
          std::unique_lock lock(stateLock_);
          if (!changed_.wait_until(lock, deadline, [this] { return done_; })) {
            fired_ = true;
            ::WinHttpCloseHandle(request_);
          }
        }) {}
  // True when the watchdog closed the request.
  bool stop() {
    {
      std::lock_guard lock(stateLock_);
      done_ = true;
    }
    changed_.notify_one();
    thread_.join();
    return fired_;
  }

 private:
  HINTERNET request_;
  std::mutex stateLock_;  // guards done_ and fired_
  std::condition_variable changed_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

struct Exchange {
  std::string body;
  DWORD status = 0;
  bool tooLong = false;
  DWORD error = ERROR_SUCCESS;
};

void exchange(HINTERNET request, std::size_t maxBytes, Exchange& out) {
  static const wchar_t headers[] = L"Cache-Control: no-cache\r\n";
  if (!::WinHttpSendRequest(request, headers, static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !::WinHttpReceiveResponse(request, nullptr)) {
    out.error = ::GetLastError();
    return;
  }
  DWORD size = sizeof out.status;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &out.status, &size, WINHTTP_NO_HEADER_INDEX)) {
    out.error = ::GetLastError();
    return;
  }
  if (out.status != 200) return;
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!::WinHttpReadData(request, buffer, sizeof buffer, &got)) {
      out.error = ::GetLastError();
      return;
    }
    if (got == 0) return;
    if (got > maxBytes - out.body.size()) {
      out.tooLong = true;
      return;
    }
    out.body.append(buffer, got);
  }
}

}  // namespace

tolvik::Result<std::string> httpGet(const std::string& address, long timeLimitMs, std::size_t maxBytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
  std::wstring url = windows::wide(address);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return winHttpFailure(::GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return tolvik::Failure{"only http and https addresses are fetched"};
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength + parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // The system's proxy settings (automatic where Windows offers it, else the configured ones).
  Internet session{::WinHttpOpen(L"Tolvik", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!session.value)
    session.value = ::WinHttpOpen(L"Tolvik", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.value) return winHttpFailure(::GetLastError());
  // Each step may take the whole limit; the watchdog holds the exchange as a whole to it.
  int stepMs = static_cast<int>(std::max<long>(timeLimitMs, 1));
  ::WinHttpSetTimeouts(session.value, stepMs, stepMs, stepMs, stepMs);
  DWORD redirects = 10;
  ::WinHttpSetOption(session.value, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);

  Internet connection{::WinHttpConnect(session.value, host.c_str(), parts.nPort, 0)};
  if (!connection.value) return winHttpFailure(::GetLastError());
  HINTERNET request = ::WinHttpOpenRequest(connection.value, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!request) return winHttpFailure(::GetLastError());

  Exchange result;
  Watchdog watchdog(request, deadline);
  exchange(request, maxBytes, result);
  bool timedOut = watchdog.stop();
  if (!timedOut) ::WinHttpCloseHandle(request);

  if (timedOut) return tolvik::Failure{"the time limit of " + std::to_string(timeLimitMs) + " ms passed"};
  if (result.tooLong) return tolvik::Failure{"the reply is longer than " + std::to_string(maxBytes) + " bytes"};
  if (result.error != ERROR_SUCCESS) return winHttpFailure(result.error);
  if (result.status != 200) return tolvik::Failure{"the site answered with status " + std::to_string(result.status)};
  return std::move(result.body);
}

}  // namespace platform
