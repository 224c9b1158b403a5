// Notifications on Linux: the desktop's notification service (org.freedesktop.Notifications) on the
// session bus, over sd-bus (libsystemd): a small C library that every Debian system already has,
// which needs no main loop of its own. It is loaded only here, as libcurl is for the site: linked,
// it would bring its compression and cryptography libraries into every start of the server. The
// action is "לפתוח" as a button, and the service's "default" action (a click on the notification)
// does the same.
#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/durable_files.h"
#include "platform/notify.h"
#include "platform/posix_support.h"
#include "platform/private_files.h"

namespace platform {
namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";
constexpr const char* interfaceName = "org.freedesktop.Notifications";
constexpr std::uint64_t callLimitUs = 5'000'000;
constexpr std::uint32_t closedByUser = 2, closedByCall = 3;

// The functions of sd-bus that a notice needs, looked up in libsystemd when first used.
struct SdBus {
  decltype(&::sd_bus_open_user) open_user = nullptr;
  decltype(&::sd_bus_flush_close_unref) flush_close_unref = nullptr;
  decltype(&::sd_bus_message_unref) message_unref = nullptr;
  decltype(&::sd_bus_call_method) call_method = nullptr;
  decltype(&::sd_bus_error_free) error_free = nullptr;
  decltype(&::sd_bus_message_enter_container) message_enter_container = nullptr;
  decltype(&::sd_bus_message_read) message_read = nullptr;
  decltype(&::sd_bus_match_signal) match_signal = nullptr;
  decltype(&::sd_bus_slot_unref) slot_unref = nullptr;
  decltype(&::sd_bus_message_new_method_call) message_new_method_call = nullptr;
  decltype(&::sd_bus_message_append) message_append = nullptr;
  decltype(&::sd_bus_call) call = nullptr;
  decltype(&::sd_bus_process) process = nullptr;
  decltype(&::sd_bus_wait) wait = nullptr;
};

const SdBus* loadSdBus() {
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static SdBus api;
  const bool all = bindSymbol(library, "sd_bus_open_user", api.open_user) &&
                   bindSymbol(library, "sd_bus_flush_close_unref", api.flush_close_unref) &&
                   bindSymbol(library, "sd_bus_message_unref", api.message_unref) &&
                   bindSymbol(library, "sd_bus_call_method", api.call_method) &&
                   bindSymbol(library, "sd_bus_error_free", api.error_free) &&
                   bindSymbol(library, "sd_bus_message_enter_container", api.message_enter_container) &&
                   bindSymbol(library, "sd_bus_message_read", api.message_read) &&
                   bindSymbol(library, "sd_bus_match_signal", api.match_signal) &&
                   bindSymbol(library, "sd_bus_slot_unref", api.slot_unref) &&
                   bindSymbol(library, "sd_bus_message_new_method_call", api.message_new_method_call) &&
                   bindSymbol(library, "sd_bus_message_append", api.message_append) &&
                   bindSymbol(library, "sd_bus_call", api.call) && bindSymbol(library, "sd_bus_process", api.process) &&
                   bindSymbol(library, "sd_bus_wait", api.wait);
  return all ? &api : nullptr;
}

// Null when libsystemd can't be loaded.
const SdBus* sdBus() {
  static const SdBus* const loaded = loadSdBus();
  return loaded;
}

struct BusDeleter {
  void operator()(sd_bus* bus) const { sdBus()->flush_close_unref(bus); }
};
struct MessageDeleter {
  void operator()(sd_bus_message* m) const { sdBus()->message_unref(m); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

// The logo as a file for the service, which takes icons by address: rewritten only when missing
// or of another size. Empty when it can't be kept.
std::string iconUri(const Notice& notice) {
  if (notice.iconPng.empty() || notice.iconFolder.empty()) return {};
  namespace fs = std::filesystem;
  const fs::path icon = fs::path(notice.iconFolder) / "logo.png";
  std::error_code error;
  if (fs::file_size(icon, error) != notice.iconPng.size() || error) {
    fs::create_directories(notice.iconFolder, error);
    const std::string temporary = icon.string() + ".tmp";
    if (removeFile(temporary) || writeNewFile(temporary, notice.iconPng, Flush::no) || keepToOwner(temporary) ||
        renameOver(temporary, icon.string())) {
      return {};
    }
  }
  return fileUri(icon.string());
}

// What the service announces: whether it shows actions at all (when it does not, nothing is waited
// for), and whether it reads the body as markup. The first call starts the service when the bus
// knows how to (some desktops start theirs on demand); with no service at all it fails at once.
struct Capabilities {
  bool actions = false;
  bool bodyMarkup = false;
};

Capabilities capabilitiesOf(sd_bus* bus) {
  const SdBus* sd = sdBus();
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd->call_method(bus, service, objectPath, interfaceName, "GetCapabilities", &error, &reply, "");
  sd->error_free(&error);
  Capabilities found;
  if (r < 0) return found;
  Message hold(reply);
  if (sd->message_enter_container(reply, 'a', "s") < 0) return found;
  const char* capability = nullptr;
  while (sd->message_read(reply, "s", &capability) > 0) {
    if (std::string_view(capability) == "actions") found.actions = true;
    if (std::string_view(capability) == "body-markup") found.bodyMarkup = true;
  }
  return found;
}

// The body as markup's text: &, < and > escaped (after any cut, so no entity is broken).
std::string markupText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

struct Waiting {
  std::uint32_t id = 0;
  bool acted = false;
  bool ended = false;
};

int onAction(sd_bus_message* m, void* data, sd_bus_error*) {
  const SdBus* sd = sdBus();
  auto* waiting = static_cast<Waiting*>(data);
  std::uint32_t id = 0;
  const char* key = nullptr;
  if (sd->message_read(m, "us", &id, &key) >= 0 && id == waiting->id && waiting->id != 0) waiting->acted = true;
  return 0;
}

int onClosed(sd_bus_message* m, void* data, sd_bus_error*) {
  const SdBus* sd = sdBus();
  auto* waiting = static_cast<Waiting*>(data);
  std::uint32_t id = 0, reason = 0;
  // One that expired may still wait in the desktop's list of notifications, to be clicked there.
  if (sd->message_read(m, "uu", &id, &reason) >= 0 && id == waiting->id && waiting->id != 0 &&
      (reason == closedByUser || reason == closedByCall)) {
    waiting->ended = true;
  }
  return 0;
}

// Sends the Notify call; gives the notification's id, or 0 when it was not shown.
std::uint32_t notify(sd_bus* bus, const Notice& notice, const std::string& icon, bool bodyMarkup) {
  const SdBus* sd = sdBus();
  sd_bus_message* call = nullptr;
  if (sd->message_new_method_call(bus, &call, service, objectPath, interfaceName, "Notify") < 0) return 0;
  Message hold(call);
  const std::string plain = notice.detail.empty() ? notice.text : notice.text + "\n" + notice.detail;
  const std::string body = bodyMarkup ? markupText(plain) : plain;
  int r = sd->message_append(call, "susss", notice.title.c_str(), 0u, icon.c_str(), notice.title.c_str(),
                                body.c_str());
  // A notice without an action offers none (a click only dismisses it).
  if (r >= 0 && notice.action.empty()) r = sd->message_append(call, "as", 0);
  else if (r >= 0)
    r = sd->message_append(call, "as", 4, "default", notice.action.c_str(), "open", notice.action.c_str());
  if (r >= 0)
    r = sd->message_append(call, "a{sv}", 2, "desktop-entry", "s", desktopEntryId, "urgency", "y",
                              static_cast<std::uint8_t>(1));
  if (r >= 0) r = sd->message_append(call, "i", -1);
  if (r < 0) return 0;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = sd->call(bus, call, callLimitUs, &error, &reply);
  sd->error_free(&error);
  if (r < 0) return 0;
  Message replyHold(reply);
  std::uint32_t id = 0;
  if (sd->message_read(reply, "u", &id) < 0) return 0;
  return id;
}

}  // namespace

NoticeEnd showNotice(const Notice& notice, std::chrono::milliseconds wait) {
  const SdBus* sd = sdBus();
  if (!sd) return NoticeEnd::notShown;
  sd_bus* opened = nullptr;
  if (sd->open_user(&opened) < 0) return NoticeEnd::notShown;
  Bus bus(opened);

  // The signals are listened for before the call, so none can come between the two.
  Waiting waiting;
  sd_bus_slot* actionSlot = nullptr;
  sd_bus_slot* closedSlot = nullptr;
  if (sd->match_signal(bus.get(), &actionSlot, nullptr, objectPath, interfaceName, "ActionInvoked", onAction,
                       &waiting) < 0 ||
      sd->match_signal(bus.get(), &closedSlot, nullptr, objectPath, interfaceName, "NotificationClosed", onClosed,
                       &waiting) < 0) {
    sd->slot_unref(actionSlot);
    return NoticeEnd::notShown;
  }
  const Capabilities capabilities = capabilitiesOf(bus.get());
  const bool actions = capabilities.actions;
  waiting.id = notify(bus.get(), notice, iconUri(notice), capabilities.bodyMarkup);
  NoticeEnd end = NoticeEnd::ended;
  if (waiting.id == 0) {
    end = NoticeEnd::notShown;
  } else if (notice.shown) {
    notice.shown();
  }
  if (waiting.id != 0 && actions) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!waiting.acted && !waiting.ended) {
      int r = sd->process(bus.get(), nullptr);
      if (r < 0) break;
      if (r > 0) continue;
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) break;
      const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
      if (sd->wait(bus.get(), static_cast<std::uint64_t>(leftUs)) < 0) {
        break;
      }
    }
    if (waiting.acted) end = NoticeEnd::acted;
  }
  sd->slot_unref(actionSlot);
  sd->slot_unref(closedSlot);
  return end;
}

}  // namespace platform
