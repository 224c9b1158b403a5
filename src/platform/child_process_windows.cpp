/*
 * Starts a program with its standard output on an anonymous pipe and gathers what it writes until
 * it ends, runs out of time or writes too much. The process is created suspended, put in a job and
 * only then resumed; the job is what ends its descendants on the paths out. A loop alternates
 * between draining the pipe and short waits on the process, and the exit code is read before the
 * job is terminated. writeToParent is the child's half, filling that pipe.
 */
#include "platform/child_process.h"

#include <algorithm>
#include <vector>

#include "platform/command_line_windows.h"
#include "platform/text_windows.h"

namespace platform {
namespace {

// Closes a handle when it goes out of scope.
struct OwnedHandle {
  // Both null and INVALID_HANDLE_VALUE count as empty, since CreateFileW reports failure with the
  // latter and the other calls here with null.
  HANDLE value = nullptr;
  ~OwnedHandle() {
    if (value && value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
  }
};

}  // namespace

ChildAnswer runChild(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds limit, std::size_t maxBytes) {
  using windows::wide;
  ChildAnswer answer;
  if (program.empty()) return answer;
  // Everything the child starts joins its job and ends with it.
  OwnedHandle job{::CreateJobObjectW(nullptr, nullptr)};
  if (!job.value) return answer;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION jobLimits{};
  // With this flag, closing the last job handle kills its members, so an early return needs no
  // separate kill once the child has joined.
  jobLimits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job.value, JobObjectExtendedLimitInformation, &jobLimits, sizeof jobLimits);

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OwnedHandle reading, writing, nothing;
  if (!::CreatePipe(&reading.value, &writing.value, &inheritable, 1 << 20)) return answer;
  ::SetHandleInformation(reading.value, HANDLE_FLAG_INHERIT, 0);
  nothing.value = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, OPEN_EXISTING, 0, nullptr);
  if (nothing.value == INVALID_HANDLE_VALUE) return answer;

  // Only the pipe and the null device are inherited: the server's sockets must not reach the child.
  HANDLE inherited[] = {writing.value, nothing.value};
  // The first call is expected to fail: it only reports the size needed, and the second builds the
  // list in that memory.
  SIZE_T attributeBytes = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeBytes);
  std::vector<char> attributeMemory(attributeBytes);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeMemory.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attributeBytes)) return answer;
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                              nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nothing.value;
  startup.StartupInfo.hStdOutput = writing.value;
  startup.StartupInfo.hStdError = nothing.value;
  startup.lpAttributeList = attributes;

  std::vector<std::wstring> wideArgs;
  for (const auto& arg : args) wideArgs.push_back(wide(arg));
  const std::wstring application = wide(program);
  // Kept in a non-const string because CreateProcessW may write into the command line buffer.
  std::wstring line = windows::commandLine(application, wideArgs);
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so not even its first child escapes.
  const bool started = ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                                            EXTENDED_STARTUPINFO_PRESENT,
                                        nullptr, nullptr, &startup.StartupInfo, &info) != 0;
  ::DeleteProcThreadAttributeList(attributes);
  if (!started) return answer;
  OwnedHandle process{info.hProcess}, thread{info.hThread};
  // Outside the job, closing the job would not end the child, so it is terminated directly, still
  // suspended.
  if (!::AssignProcessToJobObject(job.value, process.value)) {
    ::TerminateProcess(process.value, 1);
    return answer;
  }
  ::CloseHandle(writing.value);
  // While our own write end stayed open, the pipe would never report itself closed. Null keeps the
  // destructor from closing the handle twice.
  writing.value = nullptr;
  ::ResumeThread(thread.value);

  // An anonymous pipe has no wait of its own: take what has come, then wait a little on the
  // process, until it has ended and its output is drained.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  answer.end = ChildAnswer::End::exited;
  std::vector<char> chunk(65536);
  bool ended = false;
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(reading.value, nullptr, 0, nullptr, &available, nullptr)) break;  // closed and drained
    if (available > 0) {
      DWORD got = 0;
      if (!::ReadFile(reading.value, chunk.data(), std::min<DWORD>(available, static_cast<DWORD>(chunk.size())), &got,
                      nullptr))
        break;
      // The output never exceeds maxBytes, so the subtraction can't wrap. With a limit of 100 and
      // 90 bytes held, 10 more fit and 11 end the run as tooLong.
      if (got > maxBytes - answer.output.size()) {
        answer.end = ChildAnswer::End::tooLong;
        break;
      }
      answer.output.append(chunk.data(), got);
      continue;
    }
    // Tested only after a peek that found nothing, so bytes written just before the process ended
    // are still collected.
    if (ended) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      answer.end = ChildAnswer::End::timedOut;
      break;
    }
    // At most 5 ms, so new output is noticed soon; with 3 ms left it waits 3.
    ended = ::WaitForSingleObject(process.value, static_cast<DWORD>(std::min<long long>(left, 5))) == WAIT_OBJECT_0;
  }
  // The pipe can close before the process ends. The floor of 0 matters because a negative count
  // cast to DWORD would become a huge or infinite wait.
  if (answer.end == ChildAnswer::End::exited &&
      ::WaitForSingleObject(process.value, static_cast<DWORD>(std::max<long long>(
          0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()))) != WAIT_OBJECT_0)
    answer.end = ChildAnswer::End::timedOut;
  DWORD code = 0;
  const bool exited = answer.end == ChildAnswer::End::exited && ::GetExitCodeProcess(process.value, &code);
  ::TerminateJobObject(job.value, 1);
  // A partial answer is never handed back.
  if (answer.end != ChildAnswer::End::exited) {
    answer.output.clear();
    return answer;
  }
  // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
  answer.exitCode = exited ? static_cast<int>(code) : -1;
  return answer;
}

bool writeToParent(std::string_view bytes) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (!out || out == INVALID_HANDLE_VALUE) return false;
  while (!bytes.empty()) {
    DWORD wrote = 0;
    // The cap keeps the size within a DWORD; 2.5 MiB takes at least three writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(out, bytes.data(), chunk, &wrote, nullptr) || wrote == 0) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

}  // namespace platform
