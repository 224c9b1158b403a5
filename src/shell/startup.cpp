#include "shell/startup.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "common/identity.h"
#include "platform/desktop.h"
#include "platform/notify.h"
#include "platform/processes.h"
#include "platform/terminal.h"
#include "shell/instance.h"
#include "shell/lifetime.h"
#include "shell/login_start.h"
#include "shell/server.h"
#include "storage/folders.h"
#include "storage/port_file.h"
#include "storage/reservations.h"

namespace tolvik {

namespace {

constexpr std::string_view cannotStartMessage = "התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.";
constexpr std::string_view noWindowMessage = "לא נפתח חלון. פתחו בדפדפן את הכתובת";
// After the address: what happens when no one does.
std::string idleEndNote() {
  return "— בלי חלון שפותח אותה, Tolvik נסגרת מעצמה אחרי " +
         std::to_string(std::chrono::seconds(idleLimit).count()) + " שניות.";
}
constexpr int quitRetries = 40;
constexpr auto quitRetryPause = std::chrono::milliseconds(250);
constexpr auto windowDelay = std::chrono::milliseconds(150);

std::string loopbackAddress(int port) { return "127.0.0.1:" + std::to_string(port); }

// Where no window opens, the address in a message of the desktop: a box where the desktop has a
// program for one, else a notification.
void tellOnDesktop(const std::string& text, std::string_view logo) {
  if (!platform::hasDesktop() || platform::showMessage(text, std::string(appTitle))) return;
  platform::Notice notice;
  notice.title = std::string(appTitle);
  notice.text = text;
  notice.iconPng = logo;
  notice.iconFolder = storage::localDir();
  platform::showNotice(notice, std::chrono::milliseconds(0));
}

// Opens the main window; when none could be opened, says where to find it: on standard error, for
// a user who started the program from a terminal, and on the desktop. `pageLoaded` tells whether
// the window's page was asked for (empty when the window is for another process).
void openMainWindow(const std::string& serverAddr, std::string_view logo, std::function<bool()> pageLoaded = {}) {
  const std::string address = "http://" + serverAddr + "/";
  platform::WindowCheck check;
  check.pageLoaded = std::move(pageLoaded);
  if (platform::openApp(address, 1400, 900, true, storage::windowProfileDir(), check)) return;
  const std::string text = std::string(noWindowMessage) + " " + address + " " + idleEndNote();
  platform::writeToTerminal(platform::Stream::error, std::string(appTitle) + ": " + text + "\n");
  tellOnDesktop(text, logo);
}

// What a start found at an address that is taken.
struct Meeting {
  bool handedOver = false;                 // our own version runs there and got a window
  std::shared_ptr<Listener> listener;      // another version of ours ran there and gave up the port
};

// Hands over to our own version at `address`, or asks another version of ours to end and takes its
// port. Only our own account's copy is ever spoken to (the loopback client sees to it).
Meeting meet(const std::string& address, int port, std::string_view logo) {
  Meeting meeting;
  const Probe probe = running(address);
  if (probe.ours && probe.version == appVersion) {
    openMainWindow(address, logo);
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
std::shared_ptr<Listener> listenAsOurs(std::string& serverAddr, std::string_view logo) {
  const std::optional<int> kept = storage::keptPort();
  if (kept && *kept != appPort) {
    Meeting meeting = meet(loopbackAddress(*kept), *kept, logo);
    if (meeting.handedOver) return nullptr;
    if (meeting.listener) {
      serverAddr = loopbackAddress(*kept);
      return meeting.listener;
    }
  }
  serverAddr = loopbackAddress(appPort);
  std::shared_ptr<Listener> listener = listenLoopback(appPort);
  if (listener) return listener;
  Meeting meeting = meet(serverAddr, appPort, logo);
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

  std::shared_ptr<Listener> listener = listenAsOurs(context.serverAddr, texts.logoPNG);
  if (!listener) return;
  // The port is kept (a safe write, flushed to disk) beside the serving, and a log-in entry that
  // went is written again, both before the window opens and asks for the preferences.
  std::thread([addr = context.serverAddr, port = listenerPort(*listener), logo = texts.logoPNG] {
    const auto opening = std::chrono::steady_clock::now() + windowDelay;
    storage::keepPort(port);
    restoreLoginStart();
    std::this_thread::sleep_until(opening);
    openMainWindow(addr, logo, pageServedSinceNow());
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
