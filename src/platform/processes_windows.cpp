// Windows: programs started with separate arguments, detached or waited for in a job, and this
// process's own file and rights.
#include "platform/processes.h"

#include <windows.h>

#include <algorithm>

#include "platform/command_line_windows.h"
#include "platform/support_windows.h"
#include "platform/text_windows.h"

namespace platform {

namespace {

using namespace std::chrono_literals;
using windows::narrow;
using windows::wide;

using windows::Handle;

// A program name without a folder is looked for by CreateProcessW itself.
bool hasFolder(const std::string& program) { return program.find_first_of("\\/:") != std::string::npos; }

struct Started {
  bool ok = false;
  PROCESS_INFORMATION info{};
};

// Starts `program` with `args`, inheriting no handle (the server's sockets must not outlive us).
Started start(const std::string& program, const std::vector<std::string>& args, WORD show, DWORD flags) {
  Started started;
  if (program.empty()) return started;
  std::vector<std::wstring> wideArgs;
  for (const auto& arg : args) wideArgs.push_back(wide(arg));
  std::wstring application = wide(program);
  std::wstring line = windows::commandLine(application, wideArgs);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  started.ok = ::CreateProcessW(hasFolder(program) ? application.c_str() : nullptr, line.data(), nullptr, nullptr,
                                FALSE, flags | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                                &started.info) != 0;
  return started;
}

}  // namespace

bool windows::startDetached(const std::string& program, const std::vector<std::string>& args, WORD show) {
  Started started = start(program, args, show, 0);
  if (!started.ok) return false;
  ::CloseHandle(started.info.hThread);
  ::CloseHandle(started.info.hProcess);
  return true;
}

RunResult runAndWait(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds limit, const std::function<bool()>& finished,
                     const std::vector<std::string>&) {
  RunResult result;
  // Everything the program starts joins its job, and ends with it: when the job is ended below,
  // and when this process ends while the job's handle is still open.
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.value) return result;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job.value, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  // Suspended until it is in the job, so not even its first child escapes.
  Started started = start(program, args, SW_HIDE, CREATE_SUSPENDED | CREATE_NO_WINDOW);
  if (!started.ok) return result;
  Handle process(started.info.hProcess), thread(started.info.hThread);
  if (!::AssignProcessToJobObject(job.value, process.value)) {
    ::TerminateProcess(process.value, 1);
    return result;
  }
  ::ResumeThread(thread.value);
  result.started = true;

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  auto nextAsk = Clock::now() + 500ms;
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) {
      result.timedOut = true;
      break;
    }
    if (finished && now >= nextAsk) {
      nextAsk = now + 500ms;
      if (finished()) break;
    }
    auto step = std::min(deadline, finished ? nextAsk : deadline) - now;
    auto stepMs = std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(step).count(), 1, 500);
    if (::WaitForSingleObject(process.value, static_cast<DWORD>(stepMs)) == WAIT_OBJECT_0) break;
  }
  ::TerminateJobObject(job.value, 1);
  return result;
}

std::size_t raiseOpenFileLimit() { return 0; }  // Windows sets no such limit on handles or sockets

bool runningAsAdmin() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  Handle owned(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
}

std::string selfPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD got = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    if (got < path.size()) {
      path.resize(got);
      return narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

bool startProgram(const std::string& program, const std::vector<std::string>& args) {
  return windows::startDetached(program, args, SW_SHOWNORMAL);
}

}  // namespace platform
