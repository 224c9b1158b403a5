#pragma once
// The site channel's news: the newest version and the announcements, fetched from the maker's
// site at most once every 30 minutes.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "site/announcements.h"
#include "site/fetch_child.h"

namespace site {

// The reply of /api/news.
struct News {
  std::string latest;  // the site's newest version; empty when the version record was not had
  std::string url;     // its download page (always https); empty when the record was not had
  std::string notes;
  bool newer = false;  // latest is newer than this program
  std::vector<NewsAd> ads;
  bool error = false;  // the version record could not be fetched or read
};

// The site's version record ("version.json").
struct VersionRecord {
  std::string version;
  std::string url;
  std::string notes;
};
inline json::Fields describe(VersionRecord& v) {
  return {{"version", v.version}, {"url", v.url}, {"notes", v.notes}};
}

// A finished news record is reused for this long, a failed one too.
inline constexpr std::chrono::seconds newsCacheLife{1800};

using NewsClock = std::chrono::steady_clock;

// The last news record made, and when it was finished.
struct NewsCache {
  std::mutex newsLock;  // held for a whole fetchNews, the site's exchanges included
  std::optional<News> record;
  NewsClock::time_point finishedAt;
};

// Where the news comes from.
struct NewsSite {
  std::string base;                                        // https address ending in "/"
  std::function<NewsClock::time_point()> now = &NewsClock::now;
  std::function<std::string()> today;                      // today's day key; the local date when empty
  Fetcher fetcher = programFetcher();                      // the child that does each exchange
};

// The cache of this process, and the program's own site.
NewsCache& newsCache();
NewsSite programSite();

// The addresses of the two files of this program under `base`.
std::string versionAddress(const std::string& base);
std::string adsAddress(const std::string& base);

// Fresh news from `site`, or a copy of the cached record when it is younger than 30 minutes.
News fetchNews(NewsCache& cache, const NewsSite& site);

// Writes `news` with only the announcements not marked true in `seen`.
void writeNews(json::Writer& out, const News& news, const std::map<std::string, bool>& seen);

}  // namespace site
