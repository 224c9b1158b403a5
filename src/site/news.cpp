/*
 * Builds the news record from two fetches, the version first and then the announcements, and keeps
 * it in a cache shared under one lock. fetchNews gives the cached record or makes a new one.
 * writeNews leaves out closed announcements only while writing, so the cached record does not
 * depend on what was closed.
 */
#include "site/news.h"

#include "common/day_key.h"
#include "common/identity.h"
#include "site/get_json.h"
#include "site/versions.h"

namespace site {

NewsCache& newsCache() {
  static NewsCache cache;
  return cache;
}

NewsSite programSite() {
  NewsSite site;
  site.base = std::string(tolvik::siteBase);
  return site;
}

std::string versionAddress(const std::string& base) {
  return base + "apps/" + std::string(tolvik::appSlug) + "/version.json";
}

std::string adsAddress(const std::string& base) {
  return base + "apps/" + std::string(tolvik::appSlug) + "/ads.json";
}

namespace {

News fetchFromSite(const NewsSite& site) {
  News news;
  VersionRecord version;
  if (const tolvik::Status failed = getJSON(site.fetcher, versionAddress(site.base), version)) {
    news.error = true;
  } else {
    news.latest = version.version;
    news.notes = version.notes;
    // An empty or plain http link gives way to the site's base address.
    news.url = version.url.starts_with("https://") ? version.url : site.base;
    news.newer = newerThan(news.latest, tolvik::appVersion);
  }
  json::Raw ads;
  // A failed ads fetch leaves the list empty without setting error, which speaks for the version
  // record alone.
  if (const tolvik::Status failed = getJSON(site.fetcher, adsAddress(site.base), ads); !failed) {
    news.ads = announcementsFrom(ads.text, site.today ? site.today() : tolvik::todayKey());
  }
  return news;
}

}  // namespace

News fetchNews(NewsCache& cache, const NewsSite& site) {
  // Callers that arrive during a fetch wait here, then find the finished record instead of
  // starting their own exchanges.
  std::lock_guard lock(cache.newsLock);
  if (cache.record && site.now() - cache.finishedAt < newsCacheLife) return *cache.record;
  News news = fetchFromSite(site);
  cache.record = news;
  cache.finishedAt = site.now();
  return news;
}

void writeNews(json::Writer& out, const News& news, const std::map<std::string, bool>& seen) {
  out.beginObject();
  out.key("latest").string(news.latest);
  out.key("url").string(news.url);
  if (!news.notes.empty()) out.key("notes").string(news.notes);
  out.key("newer").boolean(news.newer);
  out.key("ads").beginArray();
  for (const NewsAd& ad : news.ads) {
    const auto closed = seen.find(ad.id);
    if (closed != seen.end() && closed->second) continue;
    writeNewsAd(out, ad);
  }
  out.endArray();
  if (news.error) out.key("error").boolean(true);
  out.endObject();
}

}  // namespace site
