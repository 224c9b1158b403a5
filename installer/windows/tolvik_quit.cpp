// tolvik-quit.exe: asks a running Tolvik to end and waits for it, so that the installer and the
// uninstaller can replace or remove its files. It speaks the program's own single-instance
// handshake: reads the token from the page served on the preferred port and posts /api/quit. A
// reminder at log-in (tolvik --remind) of the same account binds no port: it is told through its
// quit event. Exit code 0 when neither runs (any more), 1 when one still runs after about 10
// seconds, or a server answers without a token to ask with.
#include <chrono>
#include <string>
#include <thread>

#include "common/identity.h"
#include "platform/reminder_quit_windows.h"
#include "shell/instance.h"

namespace {

using namespace std::chrono_literals;

bool endServer() {
  const std::string address = "127.0.0.1:" + std::to_string(tolvik::appPort);
  const tolvik::Probe probe = tolvik::running(address);
  if (!probe.ours) return true;
  if (probe.token.empty()) return false;
  tolvik::askToQuit(address, probe.token);
  // The running copy replies first and ends 300 ms later; its port closes with the process.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(250ms);
    if (!tolvik::running(address).ours) return true;
  }
  return false;
}

}  // namespace

int main() {
  const bool reminderGone = platform::windows::endRunningReminders(10s);
  const bool serverGone = endServer();
  return reminderGone && serverGone ? 0 : 1;
}
