// tolvik-quit.exe: asks a running Tolvik to end and waits for it, so that the installer and the
// uninstaller can replace or remove its files. It speaks the program's own single-instance
// handshake: reads the token from the page served on the preferred port and posts /api/quit.
// Exit code 0 when no Tolvik answers (any more), 1 when one still answers after about 10 seconds
// or gives no token to ask with.
#include <chrono>
#include <string>
#include <thread>

#include "common/identity.h"
#include "shell/instance.h"

int main() {
  const std::string address = "127.0.0.1:" + std::to_string(tolvik::appPort);
  const tolvik::Probe probe = tolvik::running(address);
  if (!probe.ours) return 0;
  if (probe.token.empty()) return 1;
  tolvik::askToQuit(address, probe.token);
  // The running copy replies first and ends 300 ms later; its port closes with the process.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!tolvik::running(address).ours) return 0;
  }
  return 1;
}
