#pragma once
// The system's HTTP client, for the maker's site.
#include <cstddef>
#include <string>

#include "common/outcome.h"

namespace platform {

// GET `address` (http or https) with "Cache-Control: no-cache" as the only header of our own; certificates checked; redirects followed (http/https only); the whole exchange within `timeLimitMs`; a body longer than `maxBytes` fails (the transfer stops). Gives the body on status 200, else a failure with a short English reason.
tolvik::Result<std::string> httpGet(const std::string& address, long timeLimitMs, std::size_t maxBytes);

}  // namespace platform
