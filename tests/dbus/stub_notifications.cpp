// A stand-in for the desktop's notification service, for the tests of the reminder at log-in. On the
// session bus (a private one, from dbus-run-session) it takes the name org.freedesktop.Notifications,
// writes the bus address to <folder>/address once ready, and records each Notify call in
// <folder>/notify.log, one line per call, its fields joined by a tab: app name, icon, summary,
// body (line breaks as \n), actions joined by "|", hint names joined by "|". When a file
// <folder>/invoke appears, it emits ActionInvoked with the last notification's id and the file's
// content as the action's key, then removes the file. Its process id is in <folder>/pid: ending it
// (SIGTERM) ends dbus-run-session and the bus with it.
//   stub_notifications <folder>            the service
//   stub_notifications <folder> --bus-only on the bus, but no service
//   stub_notifications <folder> --no-actions a service that shows no actions (nothing waits on it)
//   stub_notifications <folder> --markup   a service that reads the body as markup
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string folder;
std::uint32_t lastId = 0;
bool withActions = true;
bool withMarkup = false;

std::string escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') out += "\\n";
    else if (*p == '\t') out += "\\t";
    else out += *p;
  }
  return out;
}

int readStrings(sd_bus_message* m, std::string& joined) {
  int r = sd_bus_message_enter_container(m, 'a', "s");
  if (r < 0) return r;
  const char* s = nullptr;
  while ((r = sd_bus_message_read(m, "s", &s)) > 0) {
    if (!joined.empty()) joined += '|';
    joined += s;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

int onNotify(sd_bus_message* m, void*, sd_bus_error*) {
  const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  std::uint32_t replaces = 0;
  int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
  if (r < 0) return r;
  std::string actions, hints;
  if ((r = readStrings(m, actions)) < 0) return r;
  if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* name = nullptr;
    if ((r = sd_bus_message_read(m, "s", &name)) < 0) return r;
    if (!hints.empty()) hints += '|';
    hints += name;
    if ((r = sd_bus_message_skip(m, "v")) < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  sd_bus_message_exit_container(m);
  std::ofstream(folder + "/notify.log", std::ios::app)
      << escaped(app) << '\t' << escaped(icon) << '\t' << escaped(summary) << '\t' << escaped(body) << '\t'
      << actions << '\t' << hints << '\n';
  return sd_bus_reply_method_return(m, "u", ++lastId);
}

int onCapabilities(sd_bus_message* m, void*, sd_bus_error*) {
  if (!withActions) return sd_bus_reply_method_return(m, "as", 2, "body", "icon-static");
  if (withMarkup) return sd_bus_reply_method_return(m, "as", 4, "actions", "body", "body-markup", "icon-static");
  return sd_bus_reply_method_return(m, "as", 3, "actions", "body", "icon-static");
}

int onInformation(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "ssss", "stub", "tolvik-tests", "1", "1.2");
}

int onClose(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

const sd_bus_vtable table[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, 0),
    SD_BUS_METHOD("GetCapabilities", "", "as", onCapabilities, 0),
    SD_BUS_METHOD("GetServerInformation", "", "ssss", onInformation, 0),
    SD_BUS_METHOD("CloseNotification", "u", "", onClose, 0),
    SD_BUS_SIGNAL("ActionInvoked", "us", 0),
    SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
    SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  folder = argv[1];
  const bool busOnly = argc > 2 && std::strcmp(argv[2], "--bus-only") == 0;
  withActions = !(argc > 2 && std::strcmp(argv[2], "--no-actions") == 0);
  withMarkup = argc > 2 && std::strcmp(argv[2], "--markup") == 0;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  if (!busOnly) {
    if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                 table, nullptr) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0) {
      return 1;
    }
  }
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::ofstream(folder + "/pid") << ::getpid();
  {
    std::ofstream out(folder + "/address.tmp");
    out << (address ? address : "");
  }
  std::rename((folder + "/address.tmp").c_str(), (folder + "/address").c_str());
  const std::string invoke = folder + "/invoke";
  for (;;) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return 1;
    if (r > 0) continue;
    if (std::ifstream in(invoke); in) {
      std::stringstream key;
      key << in.rdbuf();
      std::remove(invoke.c_str());
      sd_bus_emit_signal(bus, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked",
                         "us", lastId, key.str().c_str());
      sd_bus_flush(bus);
    }
    sd_bus_wait(bus, 50'000);
  }
}
