#pragma once
// The front door: the host guard in front of the route table, and the envelope of /api/ routes.
#include <functional>

#include "shell/route.h"

namespace tolvik {

using RequestHandler = std::function<Reply(const Request&)>;

// The envelope around one /api/ route: token, method, then the route's outcome as JSON.
Reply apiHandler(const ServerContext& context, const RouteFunction& route, const Request& request);

// The complete handler: `checkHost`, then the route table. Assembles the main page once.
RequestHandler handler(const ServerContext& context, std::function<void()> quitAction);

// The reply body for an outcome: the value, {"ok":true} or {"error":message}, and a line feed.
std::string outcomeBody(Outcome outcome);

}  // namespace tolvik
