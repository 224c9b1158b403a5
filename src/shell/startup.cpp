#include "shell/startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/identity.h"
#include "common/patterns.h"
#include "platform/desktop.h"
#include "platform/processes.h"
#include "shell/instance.h"
#include "shell/lifetime.h"
#include "shell/server.h"
#include "storage/folders.h"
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

// When the preferred port is taken: hand over to our own version, replace another version, or
// take a port the system chooses. Gives the listener, or nothing when this process is to end.
std::shared_ptr<Listener> handshake(std::string& serverAddr) {
  const Probe probe = running(serverAddr);
  if (probe.ours && probe.version == appVersion) {
    openMainWindow(serverAddr);
    return nullptr;
  }
  std::shared_ptr<Listener> listener;
  if (probe.ours && !probe.token.empty()) {
    askToQuit(serverAddr, probe.token);
    for (int attempt = 0; attempt < quitRetries && !listener; ++attempt) {
      std::this_thread::sleep_for(quitRetryPause);
      listener = listenLoopback(appPort);
    }
  }
  if (!listener) {
    listener = listenLoopback(0);
    if (!listener) {
      platform::messageBox(std::string(cannotStartMessage), std::string(appTitle));
      return nullptr;
    }
    serverAddr = loopbackAddress(listenerPort(*listener));
  }
  return listener;
}

}  // namespace

void run(const PageTexts& texts) {
  patterns();
  ServerContext context;
  context.runToken = newToken();
  seen();
  context.texts = texts;

  context.serverAddr = loopbackAddress(appPort);
  std::shared_ptr<Listener> listener = listenLoopback(appPort);
  if (!listener) {
    listener = handshake(context.serverAddr);
    if (!listener) return;
  }

  std::thread([addr = context.serverAddr] {
    std::this_thread::sleep_for(windowDelay);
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
