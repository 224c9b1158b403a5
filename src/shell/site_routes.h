#pragma once
// The site channel's routes with the pieces they use, so they can be pointed at another site.
#include <memory>

#include "shell/route.h"
#include "site/links.h"
#include "site/news.h"

namespace tolvik {

struct SiteChannel {
  site::NewsCache* cache = nullptr;
  site::NewsSite source;
  site::Opener open;
  // Reminders to owners open at most one program a second.
  std::shared_ptr<site::LaunchPace> messagePace = std::make_shared<site::LaunchPace>();
};

// The program's channel: the process's cache, the maker's site and the default browser.
SiteChannel programChannel();

// Registers /api/news, /api/adseen, /api/link and /api/message on `channel`.
void addSiteRoutes(RouteTable& table, const SiteChannel& channel);

}  // namespace tolvik
