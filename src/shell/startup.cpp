#include "shell/startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/identity.h"
#include "platform/desktop.h"
#include "platform/processes.h"
#include "shell/instance.h"
#include "shell/lifetime.h"
#include "shell/server.h"
#include "storage/folders.h"
#include "storage/port_file.h"
#include "storage/reservations.h"

namespace tolvik {

namespace {

constexpr std::string_view cannotStartMessage = "התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.";
constexpr std::string_view noWindowMessage = "לא נפתח חלון. פתחו בדפדפן את הכתובת";
constexpr int quitRetries = 40;
constexpr auto quitRetryPause = std::chrono::milliseconds(250);
constexpr auto windowDelay = std::chrono::milliseconds(150);

std::string loopbackAddress(int port) { return "127.0.0.1:" + std::to_string(port); }

// Opens the main window; when none could be opened, says on standard error where to find it, for a
// user who started the program from a terminal.
void openMainWindow(const std::string& serverAddr) {
  const std::string address = "http://" + serverAddr + "/";
  if (platform::openApp(address, 1400, 900, true, storage::windowProfileDir())) return;
  const std::string line = std::string(appTitle) + ": " + std::string(noWindowMessage) + " " + address + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// What a start found at an address that is taken.
struct Meeting {
  bool handedOver = false;                 // our own version runs there and got a window
  std::shared_ptr<Listener> listener;      // another version of ours ran there and gave up the port
};

// Hands over to our own version at `address`, or asks another version of ours to end and takes its
// port. Only our own account's copy is ever spoken to (the loopback client sees to it).
Meeting meet(const std::string& address, int port) {
  Meeting meeting;
  const Probe probe = running(address);
  if (probe.ours && probe.version == appVersion) {
    openMainWindow(address);
    meeting.handedOver = true;
    return meeting;
  }
  if (probe.ours && !probe.token.empty()) {
    askToQuit(address, probe.token);
    for (int attempt = 0; attempt < quitRetries && !meeting.listener; ++attempt) {
      std::this_thread::sleep_for(quitRetryPause);
      meeting.listener = listenLoopback(port);
    }
  }
  return meeting;
}

// Becomes the running copy: first the port this account's copy was last kept on, so that a copy
// that serves elsewhere because another account holds the preferred port is found; then the
// preferred port; else a port the system chooses. Gives the listener, or nothing when this process
// is to end.
std::shared_ptr<Listener> listenAsOurs(std::string& serverAddr) {
  const std::optional<int> kept = storage::keptPort();
  if (kept && *kept != appPort) {
    Meeting meeting = meet(loopbackAddress(*kept), *kept);
    if (meeting.handedOver) return nullptr;
    if (meeting.listener) {
      serverAddr = loopbackAddress(*kept);
      return meeting.listener;
    }
  }
  serverAddr = loopbackAddress(appPort);
  std::shared_ptr<Listener> listener = listenLoopback(appPort);
  if (listener) return listener;
  Meeting meeting = meet(serverAddr, appPort);
  if (meeting.handedOver) return nullptr;
  if (meeting.listener) return meeting.listener;
  listener = listenLoopback(0);
  if (!listener) {
    platform::messageBox(std::string(cannotStartMessage), std::string(appTitle));
    return nullptr;
  }
  serverAddr = loopbackAddress(listenerPort(*listener));
  return listener;
}

}  // namespace

void run(const PageTexts& texts) {
  // The shared patterns are compiled on first use (a fifth of a millisecond, which no request to
  // the main page needs), once for the process and read-only after.
  ServerContext context;
  context.runToken = newToken();
  seen();
  context.texts = texts;

  std::shared_ptr<Listener> listener = listenAsOurs(context.serverAddr);
  if (!listener) return;
  // The port is kept (a safe write, flushed to disk) beside the serving, before the window opens.
  std::thread([addr = context.serverAddr, port = listenerPort(*listener)] {
    const auto opening = std::chrono::steady_clock::now() + windowDelay;
    storage::keepPort(port);
    std::this_thread::sleep_until(opening);
    openMainWindow(addr);
  }).detach();

  // The asked-for end and the idle end are the same: names still reserved are let go first.
  auto endProcess = [] {
    storage::releaseAllReservations();
    std::_Exit(0);
  };
  FrontDoor door = handler(context, endProcess);
  startLifetime(runIdleLimits, endProcess);
  ServerLimits limits;
  limits.connections = connectionCap(platform::raiseOpenFileLimit());
  serve(std::move(listener), std::move(door), limits);
}

}  // namespace tolvik
