#include "shell/routes.h"

#include <memory>
#include <optional>

#include "common/identity.h"
#include "platform/desktop.h"
#include "shell/lifetime.h"
#include "shell/page.h"
#include "site/links.h"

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

Reply apiReply(Outcome outcome) {
  const int status = outcome.kind == Outcome::Kind::Failed ? 400 : 200;
  return {status,
          {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}},
          outcomeBody(std::move(outcome))};
}

Reply failedRouteReply() {
  Reply reply = apiReply(Outcome::failed(std::string(unforeseenFailureMessage)));
  reply.status = 500;
  return reply;
}

RouteTable routeTable(const ServerContext& context, std::function<void()> quitAction) {
  RouteTable table;
  // /gosite opens the desktop browser at most once a second, however often it is asked.
  auto siteLaunches = std::make_shared<site::LaunchPace>();

  // The main page, assembled when the program was built, around this run's token.
  addPage(table, "/", anyMethod, Lane::Io, [context](const Request&) {
    pageServed();
    return pageReply(context.texts.mainBefore, context.runToken, context.texts.mainAfter);
  });
  addApi(table, "/api/ping", getOrPost, Lane::Io, [](const Request&) { return Outcome::none(); });
  // The envelope's reply, made whole here so that it can end the process once it is sent (on a
  // timer of the I/O threads). Like every /api/ path, its token and method are checked first.
  addPage(table, "/api/quit", getOrPost, Lane::Io, [delay = context.quitDelay, quitAction](const Request&) {
    Reply reply = apiReply(Outcome::none());
    reply.after = {delay, quitAction};
    return reply;
  });
  // Its script and images, which the browser keeps between opens of the window.
  addPage(table, std::string(context.texts.mainScriptPath), anyMethod, Lane::Io,
          [script = context.texts.mainScript](const Request&) { return scriptReply(script); });
  addPage(table, "/logo.png", anyMethod, Lane::Io,
          [png = context.texts.logoPNG](const Request&) { return pngReply(png); });
  addPage(table, "/emblem.png", anyMethod, Lane::Io,
          [png = context.texts.emblemPNG](const Request&) { return pngReply(png); });
  addPage(table, "/alive", anyMethod, Lane::Io, [](const Request&) { return emptyReply(204); });
  // The large icons the pages name, which the browser gives the application window.
  addPage(table, "/icon-192.png", anyMethod, Lane::Io,
          [png = context.texts.icon192PNG](const Request&) { return pngReply(png); });
  addPage(table, "/icon-512.png", anyMethod, Lane::Io,
          [png = context.texts.icon512PNG](const Request&) { return pngReply(png); });
  addPage(table, "/gosite", anyMethod, Lane::Workers, [siteLaunches](const Request&) {
    if (siteLaunches->due()) platform::openBrowser(std::string(siteBase));
    return emptyReply(204);
  });
  addStorageRoutes(table, context);
  addPrintRoutes(table, context);
  addDocxRoutes(table, context);
  addSiteRoutes(table, context);
  addRemindRoutes(table, context);
  return table;
}

FrontDoor handler(const ServerContext& context, std::function<void()> quitAction) {
  auto table = std::make_shared<const RouteTable>(routeTable(context, std::move(quitAction)));
  FrontDoor door;
  door.admit = [context, table](const Request& head) -> Admission {
    // checkHost: only our own address counts; anything else is refused before it counts as
    // activity. So is a request that another site's page made.
    if (head.header("host") != context.serverAddr || fromForeignSite(head)) return {plainReply(403, "forbidden")};
    seen();
    const auto entry = table->find(head.path);
    if (entry == table->end()) return {};
    const Route& route = entry->second;
    // Every /api/ path asks for the run token, before its methods are looked at.
    if (head.path.starts_with("/api/") && !sameToken(head.header("x-token"), context.runToken))
      return {plainReply(403, "forbidden")};
    if (!answers(route.methods, head.method)) return {plainReply(405, "method")};
    return {std::nullopt, route.lane, static_cast<bool>(route.api), &route, route.stream};
  };
  door.respond = [](const Admission& admission, const Request& request) -> Reply {
    if (!admission.route) return plainReply(404, notFound);
    if (admission.route->api) return apiReply(admission.route->api(request));
    return admission.route->page(request);
  };
  return door;
}

Reply answer(const FrontDoor& door, const Request& request) {
  Admission admission = door.admit(request);
  if (admission.refusal) return std::move(*admission.refusal);
  return door.respond(admission, request);
}

}  // namespace tolvik
