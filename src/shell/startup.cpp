#include "shell/startup.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "common/identity.h"
#include "common/patterns.h"
#include "platform/desktop.h"
#include "platform/notify.h"
#include "platform/processes.h"
#include "platform/terminal.h"
#include "shell/instance.h"
#include "shell/lifetime.h"
#include "shell/login_start.h"
#include "shell/server.h"
#include "storage/folders.h"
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

// When the preferred port is taken: hand over to our own version, replace another version, or
// take a port the system chooses. Gives the listener, or nothing when this process is to end.
std::shared_ptr<Listener> handshake(std::string& serverAddr, std::string_view logo) {
  const Probe probe = running(serverAddr);
  if (probe.ours && probe.version == appVersion) {
    openMainWindow(serverAddr, logo);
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
    listener = handshake(context.serverAddr, texts.logoPNG);
    if (!listener) return;
  }
  // Before the window asks for the preferences.
  restoreLoginStart();

  std::thread([addr = context.serverAddr, logo = texts.logoPNG] {
    std::this_thread::sleep_for(windowDelay);
    openMainWindow(addr, logo, pageServedSinceNow());
  }).detach();

  // The asked-for end and the idle end are the same: names still reserved are let go first.
  auto endProcess = [] {
    storage::releaseAllReservations();
    std::_Exit(0);
  };
  FrontDoor door = handler(context, endProcess);
  startLifetime(endProcess);
  ServerLimits limits;
  limits.connections = connectionCap(platform::raiseOpenFileLimit());
  serve(std::move(listener), std::move(door), limits);
}

}  // namespace tolvik
