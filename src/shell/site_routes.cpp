/*
 * Answers four API requests: the site's news, an ad marked as seen, a link to open and a message
 * to an owner. Each POST body is decoded into a small struct through its `describe`, and a
 * decoding failure ends the request before anything is stored or opened. Seen ids go into the
 * preferences, and the news reply is written with them. Links and messages leave through the
 * channel's opener.
 */
#include "shell/site_routes.h"

#include "site/messages.h"
#include "storage/prefs.h"

namespace tolvik {
namespace {

struct AdSeenBody {
  std::string id;
};
inline json::Fields describe(AdSeenBody& b) { return {{"id", b.id}}; }

struct LinkBody {
  std::string url;
};
inline json::Fields describe(LinkBody& b) { return {{"url", b.url}}; }

// A reminder to an owner: the channel, the phone as the register holds it, and the text. The
// address is built from these here; nothing in the body is opened as it is.
struct MessageBody {
  std::string channel;
  std::string phone;
  std::string text;
};
inline json::Fields describe(MessageBody& b) { return {{"channel", b.channel}, {"phone", b.phone}, {"text", b.text}}; }

constexpr std::string_view messageTooSoon = "ההודעה הקודמת עוד נפתחת. אפשר לנסות שוב בעוד רגע.";

// Ids this long or longer are never remembered, so they can't bloat "prefs.json".
constexpr std::size_t maxSeenIdBytes = 79;

// The seen ids are read anew for each reply, after the fetch, so a mark stored meanwhile counts.
Outcome newsRoute(const SiteChannel& channel) {
  const site::News news = site::fetchNews(*channel.cache, channel.source);
  const storage::Prefs prefs = storage::readPrefs();
  json::Writer out;
  site::writeNews(out, news, prefs.seen);
  return Outcome::value(out.take());
}

// An id that is empty or too long changes nothing, yet the reply is still that of the preferences
// update; a repeated id just sets the same entry again.
Outcome adSeenRoute(const Request& request) {
  AdSeenBody body;
  if (Status bad = decodeBody(request, body)) return Outcome::from(bad);
  return Outcome::from(storage::updatePrefs([&](storage::Prefs& prefs) {
    if (!body.id.empty() && body.id.size() <= maxSeenIdBytes) prefs.seen[body.id] = true;
  }));
}

Outcome linkRoute(const Request& request, const SiteChannel& channel) {
  LinkBody body;
  if (Status bad = decodeBody(request, body)) return Outcome::from(bad);
  return Outcome::from(site::openLink(body.url, channel.open));
}

// The address is built before the pace is asked, so input that gives no address is answered with
// its own error.
Outcome messageRoute(const Request& request, const SiteChannel& channel) {
  MessageBody body;
  if (Status bad = decodeBody(request, body)) return Outcome::from(bad);
  auto address = site::messageAddress(body.channel, body.phone, body.text);
  if (!address) return Outcome::failed(address.failure().message);
  if (!channel.messagePace->due()) return Outcome::failed(std::string(messageTooSoon));
  channel.open(*address);
  return Outcome::none();
}

}  // namespace

// Each call makes a new `messagePace`, while the news cache is the same one.
SiteChannel programChannel() { return SiteChannel{&site::newsCache(), site::programSite(), site::browserOpener()}; }

// The handlers hold copies of `channel`: these share its one pace, and the cache must outlive the
// table.
void addSiteRoutes(RouteTable& table, const SiteChannel& channel) {
  addApi(table, "/api/news", getOrPost, Lane::Workers, [channel](const Request&) { return newsRoute(channel); });
  addApi(table, "/api/adseen", getOrPost, Lane::Workers, [](const Request& request) { return adSeenRoute(request); });
  addApi(table, "/api/link", getOrPost, Lane::Workers,
         [channel](const Request& request) { return linkRoute(request, channel); });
  addApi(table, "/api/message", getOrPost, Lane::Workers,
         [channel](const Request& request) { return messageRoute(request, channel); });
}

void addSiteRoutes(RouteTable& table, const ServerContext& context) { addSiteRoutes(table, programChannel()); }

}  // namespace tolvik
