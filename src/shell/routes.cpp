#include "shell/routes.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/identity.h"
#include "platform/desktop.h"
#include "shell/lifetime.h"
#include "shell/page.h"

namespace tolvik {

namespace {

// Compares without leaking, through its timing, how much of the token was right.
bool sameToken(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

constexpr std::string_view notFound = "404 page not found";

// A request that a browser made on behalf of another site's page. Browsers send Sec-Fetch-Site
// and pages cannot forge it; tools that send none are judged by the host and the token alone.
bool fromForeignSite(const Request& head) {
  const auto site = head.headers.find("sec-fetch-site");
  return site != head.headers.end() && site->second != "same-origin" && site->second != "none";
}

// /gosite opens the desktop browser at most once a second, however often it is asked.
struct SiteLaunches {
  std::mutex siteLaunchLock;  // guards lastLaunch
  std::optional<std::chrono::steady_clock::time_point> lastLaunch;

  bool due() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(siteLaunchLock);
    if (lastLaunch && now - *lastLaunch < std::chrono::seconds(1)) return false;
    lastLaunch = now;
    return true;
  }
};

// The token and the method of an /api/ request: a refusal, or nothing when both pass.
std::optional<Reply> apiRefusal(const ServerContext& context, const Request& request) {
  if (!sameToken(request.header("x-token"), context.runToken)) return plainReply(403, "forbidden");
  if (request.method != "POST" && request.method != "GET") return plainReply(405, "method");
  return std::nullopt;
}

}  // namespace

std::string outcomeBody(Outcome outcome) {
  std::string body;
  switch (outcome.kind) {
    case Outcome::Kind::Value:
      body = std::move(outcome.json);  // may be a whole stored document: moved, not copied
      break;
    case Outcome::Kind::None:
      body = R"({"ok":true})";
      break;
    case Outcome::Kind::Failed: {
      json::Writer w;
      w.beginObject().key("error").string(outcome.message).endObject();
      body = w.take();
      break;
    }
  }
  body += '\n';
  return body;
}

Reply apiHandler(const ServerContext& context, const RouteFunction& route, const Request& request) {
  if (auto refused = apiRefusal(context, request)) return std::move(*refused);
  Outcome outcome = route(request);
  const int status = outcome.kind == Outcome::Kind::Failed ? 400 : 200;
  return {status,
          {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}},
          outcomeBody(std::move(outcome))};
}

FrontDoor handler(const ServerContext& context, std::function<void()> quitAction) {
  auto table = std::make_shared<RouteTable>();
  auto siteLaunches = std::make_shared<SiteLaunches>();

  table->api["/api/ping"] = [](const Request&) { return Outcome::none(); };
  table->api["/api/quit"] = [quitAction](const Request&) {
    std::thread([quitAction] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      quitAction();
    }).detach();
    return Outcome::none();
  };
  table->pages["/alive"] = [](const Request&) { return emptyReply(204); };
  table->workerPages["/gosite"] = [siteLaunches](const Request&) {
    if (siteLaunches->due()) platform::openBrowser(std::string(siteBase));
    return emptyReply(204);
  };
  addStorageRoutes(*table, context);
  addPrintRoutes(*table, context);
  addDocxRoutes(*table, context);
  addSiteRoutes(*table, context);
  addRemindRoutes(*table, context);

  FrontDoor door;
  door.admit = [context, table](const Request& head) -> Admission {
    // checkHost: only our own address counts; anything else is refused before it counts as
    // activity. So is a request that another site's page made.
    if (head.header("host") != context.serverAddr || fromForeignSite(head)) return {plainReply(403, "forbidden")};
    seen();
    const bool api = table->api.count(head.path) != 0, exports = table->exports.count(head.path) != 0;
    if (api || exports) {
      if (auto refused = apiRefusal(context, head)) return {std::move(refused)};
      return {std::nullopt, exports ? Lane::Exports : Lane::Workers, true};
    }
    return {std::nullopt, table->workerPages.count(head.path) ? Lane::Workers : Lane::Io, false};
  };
  door.respond = [context, table](const Request& request) -> Reply {
    if (auto api = table->api.find(request.path); api != table->api.end())
      return apiHandler(context, api->second, request);
    if (auto exports = table->exports.find(request.path); exports != table->exports.end())
      return apiHandler(context, exports->second, request);
    if (auto page = table->pages.find(request.path); page != table->pages.end()) return page->second(request);
    if (auto page = table->workerPages.find(request.path); page != table->workerPages.end()) return page->second(request);
    // The main page, assembled when the program was built, around this run's token.
    if (request.path == "/") return pageReply(context.texts.mainBefore, context.runToken, context.texts.mainAfter);
    return plainReply(404, notFound);
  };
  return door;
}

Reply answer(const FrontDoor& door, const Request& request) {
  Admission admission = door.admit(request);
  if (admission.refusal) return std::move(*admission.refusal);
  return door.respond(request);
}

}  // namespace tolvik
