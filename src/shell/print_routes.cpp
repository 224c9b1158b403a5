#include "shell/route.h"

namespace tolvik {

void addPrintRoutes(RouteTable& table, const ServerContext& context) {}

}  // namespace tolvik
