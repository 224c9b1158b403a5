// The site channel on Windows: WinHTTP, with the system's certificates and proxy settings. It is
// loaded on first use, which is only ever in the site check's child: the server never maps it.
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <type_traits>
#include <string>

#include "platform/http.h"
#include "platform/text_windows.h"

namespace platform {
namespace {

// decltype takes each type from the header without using the function, so the program gets no
// link-time dependency on winhttp.dll.
struct WinHttpApi {
  decltype(&::WinHttpCloseHandle) CloseHandle;
  decltype(&::WinHttpConnect) Connect;
  decltype(&::WinHttpCrackUrl) CrackUrl;
  decltype(&::WinHttpOpen) Open;
  decltype(&::WinHttpOpenRequest) OpenRequest;
  decltype(&::WinHttpQueryDataAvailable) QueryDataAvailable;
  decltype(&::WinHttpQueryHeaders) QueryHeaders;
  decltype(&::WinHttpReadData) ReadData;
  decltype(&::WinHttpReceiveResponse) ReceiveResponse;
  decltype(&::WinHttpSendRequest) SendRequest;
  decltype(&::WinHttpSetOption) SetOption;
  decltype(&::WinHttpSetTimeouts) SetTimeouts;
};

// The library's functions, looked up once in the system folder's winhttp.dll; null when it can't be.
const WinHttpApi* loadWinHttp() {
  HMODULE library = ::LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) return nullptr;
  static WinHttpApi api;
  // Gives the function the type of the member it goes into. A missing one yields false, which ends
  // the chain below, so a half-filled table is never handed out.
  auto bind = [&](auto& target, const char* name) {
    target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    return target != nullptr;
  };
  const bool all = bind(api.CloseHandle, "WinHttpCloseHandle") &&
                   bind(api.Connect, "WinHttpConnect") &&
                   bind(api.CrackUrl, "WinHttpCrackUrl") &&
                   bind(api.Open, "WinHttpOpen") &&
                   bind(api.OpenRequest, "WinHttpOpenRequest") &&
                   bind(api.QueryDataAvailable, "WinHttpQueryDataAvailable") &&
                   bind(api.QueryHeaders, "WinHttpQueryHeaders") &&
                   bind(api.ReadData, "WinHttpReadData") &&
                   bind(api.ReceiveResponse, "WinHttpReceiveResponse") &&
                   bind(api.SendRequest, "WinHttpSendRequest") &&
                   bind(api.SetOption, "WinHttpSetOption") &&
                   bind(api.SetTimeouts, "WinHttpSetTimeouts");
  return all ? &api : nullptr;
}

// The lookup runs once even when several threads arrive together. A failed load is remembered too:
// later calls get null without another try.
const WinHttpApi* winHttp() {
  static const WinHttpApi* const loaded = loadWinHttp();
  return loaded;
}

// Owns one handle. It may call winHttp() unchecked, because a handle can only have come from a
// loaded library.
struct Internet {
  HINTERNET value = nullptr;
  ~Internet() {
    if (value) winHttp()->CloseHandle(value);
  }
};

// WinHTTP's own error codes have their texts in winhttp.dll, not in the system's table. The module
// handle is looked up once, so the library must be loaded before the first call; httpGet returns
// early when it isn't.
tolvik::Failure winHttpFailure(DWORD error) {
  static const HMODULE library = ::GetModuleHandleW(L"winhttp.dll");
  if (error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST && library)
    return tolvik::Failure{windows::systemMessage(error, library)};
  return windows::systemFailure(error);
}

using Clock = std::chrono::steady_clock;

// WinHTTP's time-outs hold each step, not the exchange: before every step each of them is set to
// what is left of the whole limit, and a body that trickles in is read as it comes, each piece
// within what is left, so the exchange as a whole ends by the deadline.
bool limitStep(HINTERNET request, Clock::time_point deadline) {
  // The cast rounds down, so 0.6 ms left counts as 0 and ends the exchange here. That matters
  // because WinHTTP takes a time-out of 0 as no limit at all.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  int ms = static_cast<int>(std::min<long long>(left, 0x7fffffff));
  return winHttp()->SetTimeouts(request, ms, ms, ms, ms) != 0;
}

// What came of one request. httpGet reads the flags before the error and the status; `body` is
// complete only when none of them reports a failure.
struct Exchange {
  std::string body;
  DWORD status = 0;
  bool tooLong = false;
  DWORD error = ERROR_SUCCESS;
  bool timedOut = false;
};

// Sends the request and reads the reply, leaving every outcome in `out`. The request handle stays
// the caller's to close.
void exchange(HINTERNET request, Clock::time_point deadline, std::size_t maxBytes, Exchange& out) {
  static const wchar_t headers[] = L"Cache-Control: no-cache\r\n";
  // Reads the error code first, before another call can replace it. Since each step's time-out is
  // cut to the time left, a failure at or past the deadline counts as the time limit, whatever its
  // code.
  auto failed = [&] {
    out.error = ::GetLastError();
    if (out.error == ERROR_WINHTTP_TIMEOUT || Clock::now() >= deadline) out.timedOut = true;
  };
  if (!limitStep(request, deadline)) {
    out.timedOut = true;
    return;
  }
  // The length -1 tells WinHTTP to measure the zero-terminated header text itself.
  if (!winHttp()->SendRequest(request, headers, static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    failed();
    return;
  }
  if (!limitStep(request, deadline)) {
    out.timedOut = true;
    return;
  }
  if (!winHttp()->ReceiveResponse(request, nullptr)) {
    failed();
    return;
  }
  DWORD size = sizeof out.status;
  // The number flag makes WinHTTP write the status as a DWORD instead of text.
  if (!winHttp()->QueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &out.status, &size, WINHTTP_NO_HEADER_INDEX)) {
    out.error = ::GetLastError();
    return;
  }
  // The body of another status is not read; `error` stays ERROR_SUCCESS, so httpGet gets as far as
  // reporting the status.
  if (out.status != 200) return;
  std::string buffer;
  for (;;) {
    if (!limitStep(request, deadline)) {
      out.timedOut = true;
      return;
    }
    DWORD available = 0;
    if (!winHttp()->QueryDataAvailable(request, &available)) {
      failed();
      return;
    }
    if (available == 0) return;  // the whole body is in
    // Subtracting can't wrap, as the body never grows past maxBytes. With a limit of 1000 and 900
    // bytes held, 100 more are taken and 101 stop the download before they are read.
    if (available > maxBytes - out.body.size()) {
      out.tooLong = true;
      return;
    }
    buffer.resize(available);
    DWORD got = 0;
    if (!winHttp()->ReadData(request, buffer.data(), available, &got)) {
      failed();
      return;
    }
    if (got == 0) return;
    // A read may bring less than was announced, so only the `got` bytes are kept.
    out.body.append(buffer.data(), got);
  }
}

}  // namespace

tolvik::Result<std::string> httpGet(const std::string& address, long timeLimitMs, std::size_t maxBytes) {
  if (!winHttp()) return tolvik::Failure{"no HTTP client"};
  // Counted from here, so opening the session and connection uses up the same limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
  std::wstring url = windows::wide(address);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for pointers into `url` instead of copies. `url` must
  // therefore outlive `parts`, and the pieces have no closing zero, only their lengths.
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!winHttp()->CrackUrl(url.c_str(), 0, 0, &parts)) return winHttpFailure(::GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return tolvik::Failure{"only http and https addresses are fetched"};
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // The query directly follows the path in `url`, so one read covers both: for "/a?b=1" the
  // lengths 2 and 4 give all six characters.
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength + parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // The system's proxy settings (automatic where Windows offers it, else the configured ones).
  Internet session{winHttp()->Open(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!session.value)
    session.value = winHttp()->Open(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.value) return winHttpFailure(::GetLastError());
  DWORD redirects = 10;
  winHttp()->SetOption(session.value, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);

  // Declared after the session, so it is closed before it.
  Internet connection{winHttp()->Connect(session.value, host.c_str(), parts.nPort, 0)};
  if (!connection.value) return winHttpFailure(::GetLastError());
  HINTERNET request = winHttp()->OpenRequest(connection.value, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!request) return winHttpFailure(::GetLastError());

  Exchange result;
  exchange(request, deadline, maxBytes, result);
  // Nothing between opening the request and this line returns, so this one close is enough.
  winHttp()->CloseHandle(request);

  // Comes before the error check because a step that timed out usually sets `error` as well, and
  // the time limit is the clearer reason.
  if (result.timedOut) return tolvik::Failure{"the time limit of " + std::to_string(timeLimitMs) + " ms passed"};
  if (result.tooLong) return tolvik::Failure{"the reply is longer than " + std::to_string(maxBytes) + " bytes"};
  if (result.error != ERROR_SUCCESS) return winHttpFailure(result.error);
  if (result.status != 200) return tolvik::Failure{"the site answered with status " + std::to_string(result.status)};
  return std::move(result.body);
}

}  // namespace platform
