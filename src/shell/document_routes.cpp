/*
 * Adds no route: the table and context stay as passed.
 */
#include "shell/route.h"

namespace tolvik {

void addDocumentRoutes(RouteTable& table, const ServerContext& context) {}

}  // namespace tolvik
