#include "shell/routes.h"

#include <chrono>
#include <memory>
#include <thread>

#include "common/identity.h"
#include "platform/platform.h"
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
  if (!sameToken(request.header("x-token"), context.runToken)) return plainReply(403, "forbidden");
  if (request.method != "POST" && request.method != "GET") return plainReply(405, "method");
  Outcome outcome = route(request);
  const int status = outcome.kind == Outcome::Kind::Failed ? 400 : 200;
  return {status,
          {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}},
          outcomeBody(std::move(outcome))};
}

RequestHandler handler(const ServerContext& context, std::function<void()> quitAction) {
  auto table = std::make_shared<RouteTable>();
  auto mainPage = std::make_shared<const std::string>(
      fillPage(context.texts, context.runToken, context.texts.mainPage, std::nullopt, std::nullopt));

  table->api["/api/ping"] = [](const Request&) { return Outcome::none(); };
  table->api["/api/quit"] = [quitAction](const Request&) {
    std::thread([quitAction] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      quitAction();
    }).detach();
    return Outcome::none();
  };
  table->pages["/alive"] = [](const Request&) { return emptyReply(204); };
  table->pages["/gosite"] = [](const Request&) {
    platform::openBrowser(std::string(siteBase));
    return emptyReply(204);
  };
  addStorageRoutes(*table, context);
  addPrintRoutes(*table, context);
  addDocxRoutes(*table, context);
  addSiteRoutes(*table, context);

  return [context, table, mainPage](const Request& request) -> Reply {
    // checkHost: only our own address counts; anything else is refused before it counts as activity.
    if (request.header("host") != context.serverAddr) return plainReply(403, "forbidden");
    seen();
    if (auto api = table->api.find(request.path); api != table->api.end())
      return apiHandler(context, api->second, request);
    if (auto page = table->pages.find(request.path); page != table->pages.end()) return page->second(request);
    if (request.path == "/") return pageReply(*mainPage);
    return plainReply(404, notFound);
  };
}

}  // namespace tolvik
