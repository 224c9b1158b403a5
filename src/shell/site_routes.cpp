#include "shell/route.h"

namespace tolvik {

void addSiteRoutes(RouteTable& table, const ServerContext& context) {}

}  // namespace tolvik
