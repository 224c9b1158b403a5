#include "shell/route.h"

namespace tolvik {

void addDocxRoutes(RouteTable& table, const ServerContext& context) {}

}  // namespace tolvik
