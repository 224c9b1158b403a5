#pragma once
// The front door: the guards in front of the route table, and the envelope of /api/ routes.
#include <functional>
#include <optional>

#include "shell/route.h"

namespace tolvik {

// What the front door makes of a request once its headers are in.
struct Admission {
  std::optional<Reply> refusal;  // a guard refused it: answered without reading the body, then closed
  Lane lane = Lane::Io;
  bool keepsBody = false;  // the route may read the body; other bodies are read and dropped
  const Route* route = nullptr;  // the table's entry for the path (none: 404), handed back to respond
  BodyStreamMaker stream{};      // the route's, when it takes a large body while it arrives
};

struct FrontDoor {
  // The guards, on the headers alone: `checkHost`, the fetch-site check, then the path's entry in
  // the route table, looked up once: for /api/ the token, then the entry's methods. Marks activity
  // for a request with the right host and origin.
  std::function<Admission(const Request& head)> admit;
  // The reply of an admitted request whose body is in, made by its admission's entry.
  std::function<Reply(const Admission& admission, const Request& request)> respond;
};

// The envelope's reply to an /api/ route's outcome (its token and method already checked): status
// 200 with the value or {"ok":true}, or 400 with {"error":message}; JSON, not stored.
Reply apiReply(Outcome outcome);

// The whole route table: the shell's own routes and every subsystem's.
RouteTable routeTable(const ServerContext& context, std::function<void()> quitAction);

// The complete front door over the route table. Assembles the main page once. /api/quit replies
// first and runs `quitAction` context.quitDelay after its reply is sent.
FrontDoor handler(const ServerContext& context, std::function<void()> quitAction);

// A whole request through the front door: its refusal, or its route's reply.
Reply answer(const FrontDoor& door, const Request& request);

// The reply body for an outcome: the value, {"ok":true} or {"error":message}, and a line feed.
std::string outcomeBody(Outcome outcome);

// The message of a route that failed in an unforeseen way (it threw), and its reply: status 500
// with the JSON error envelope.
inline constexpr std::string_view unforeseenFailureMessage = "משהו לא הצליח. נסו שוב.";
Reply failedRouteReply();

}  // namespace tolvik
