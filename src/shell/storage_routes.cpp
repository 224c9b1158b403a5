#include "shell/route.h"

namespace tolvik {

void addStorageRoutes(RouteTable& table, const ServerContext& context) {}

}  // namespace tolvik
