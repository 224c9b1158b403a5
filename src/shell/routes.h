#pragma once
// The front door: the guards in front of the route table, and the envelope of /api/ routes.
#include <functional>
#include <optional>

#include "shell/route.h"

namespace tolvik {

// Where a request's route runs. Quick pages stay on the I/O threads; everything that may wait on
// files, processes or the site runs on the worker pool; PDF exports take turns on a lane of their
// own, so that exports waiting for the browser profile hold no worker.
enum class Lane { Io, Workers, Exports };

// What the front door makes of a request once its headers are in.
struct Admission {
  std::optional<Reply> refusal;  // a guard refused it: answered without reading the body, then closed
  Lane lane = Lane::Io;
  bool keepsBody = false;  // the route may read the body; other bodies are read and dropped
};

struct FrontDoor {
  // The guards, on the headers alone: `checkHost`, the fetch-site check, then for /api/ the token
  // and the method. Marks activity for a request with the right host and origin.
  std::function<Admission(const Request& head)> admit;
  // The reply of an admitted request whose body is in.
  std::function<Reply(const Request& request)> respond;
};

// The envelope around one /api/ route: token, method, then the route's outcome as JSON.
Reply apiHandler(const ServerContext& context, const RouteFunction& route, const Request& request);

// The complete front door over the route table. Assembles the main page once.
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
