// The site routes against a local site, with the preferences in a temporary home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "shell/site_routes.h"
#include "site/local_site.h"
#include "storage/prefs.h"
#include "support/environment.h"
#include "support/outside_programs.h"

namespace tolvik {
namespace {

namespace fs = std::filesystem;
using sitetest::LocalSite;

// The only two paths the site below answers with content; requestsFor counts fetches by the same
// strings.
const std::string versionPath = "/apps/tolvik/version.json";
const std::string adsPath = "/apps/tolvik/ads.json";
// One id on each side of the length limit for closing an announcement: 79 bytes can be remembered
// as closed, 80 bytes can't.
const std::string id79(79, 'a');
const std::string id80(80, 'b');

// Calls the route handlers straight from table_, with the outside world replaced through channel_:
// a local site for the network, now_ for the clock, a fixed date and a list instead of a program
// launcher. Preferences are real files, so the environment has to point at home_ before a route
// runs.
class SiteRoutes : public testing::Test {
 protected:
  void SetUp() override {
    home_ = testing_support::freshTempDir("ts-");
    // The configuration folder on either system.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "APPDATA", "LOCALAPPDATA"}) {
      // The old value is taken before it is overwritten. It is an optional, so a variable that was
      // not set stays distinct from one set to nothing.
      saved_.emplace_back(name, testing_support::getEnv(name));
      testing_support::setEnv(name, home_.string());
    }
    channel_.cache = &cache_;
    channel_.source.base = site_.base();
    channel_.source.fetcher = sitetest::builtFetcher();
    // Reads now_ at each call, so a test moves time forward just by adding to now_.
    channel_.source.now = [this] { return now_; };
    // Equal to the "until" date of the 80-byte announcement, so the news test also shows that an
    // announcement is still given on its last day.
    channel_.source.today = [] { return std::string("2024-05-10"); };
    // Records the address instead of launching anything; the tests compare this list to see what
    // would have been opened.
    channel_.open = [this](const std::string& address) { opened_.push_back(address); };
    addSiteRoutes(table_, channel_);
  }
  // Variables that were unset before must be removed again rather than set to an empty string, or
  // later tests in the process would see a different environment.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) testing_support::setEnv(name, *value);
      else testing_support::unsetEnv(name);
    }
    fs::remove_all(home_);
  }

  // Returns the handler's own Outcome, with no server in between, so tests can tell None, Value
  // and Failed apart.
  Outcome call(const std::string& path, std::string body = {}) {
    Request request;
    request.method = "POST";
    request.path = path;
    request.body = std::move(body);
    return table_.at(path).api(request);
  }

  // Only needs the global constants, so the handler captures nothing. The ids are spliced between
  // raw string pieces to keep the JSON quotes unescaped.
  LocalSite site_{[](const std::string& target) {
    if (target == versionPath) return sitetest::ok(R"({"version":"1.2.0","url":"https://dl.example/"})");
    if (target == adsPath)
      return sitetest::ok(R"({"ads":[{"id":"first","title":"One"},{"id":")" + id79 + R"(","text":"79"},{"id":")" + id80 +
                          R"(","text":"80","link":"https://x.example/","linkText":"go","until":"2024-05-10"}]})");
    return sitetest::status(404);
  }};
  site::NewsCache cache_;
  // Stands still until a test moves it, so the age of the cache never depends on how long a test
  // takes.
  site::NewsClock::time_point now_ = site::NewsClock::time_point{} + std::chrono::hours(10);
  // Holds the address of cache_, so it is declared after it and destroyed before it.
  SiteChannel channel_;
  RouteTable table_;
  std::vector<std::string> opened_;
  fs::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The first reply shows the mapping from the site's fields: a missing text becomes an empty one,
// and "linkText" is given as "label".
TEST_F(SiteRoutes, NewsReplyAndClosingAnnouncements) {
  const std::string all = R"({"latest":"1.2.0","url":"https://dl.example/","newer":true,"ads":[)"
                          R"({"id":"first","title":"One","text":""},{"id":")" +
                          id79 + R"(","text":"79"},{"id":")" + id80 +
                          R"(","text":"80","link":"https://x.example/","label":"go","until":"2024-05-10"}]})";
  Outcome news = call("/api/news");
  ASSERT_EQ(news.kind, Outcome::Kind::Value);
  EXPECT_EQ(news.json, all);

  // Closing the 80-byte id is answered like the others; only the next reply and the stored
  // preferences show that it was not kept.
  for (const std::string& id : {std::string("first"), id79, id80}) {
    EXPECT_EQ(call("/api/adseen", R"({"id":")" + id + R"("})").kind, Outcome::Kind::None) << id;
  }
  // From the cache: closed ones are left out, the 80-byte id can't be closed.
  news = call("/api/news");
  EXPECT_EQ(news.json, R"({"latest":"1.2.0","url":"https://dl.example/","newer":true,"ads":[{"id":")" + id80 +
                           R"(","text":"80","link":"https://x.example/","label":"go","until":"2024-05-10"}]})");
  // Still one request each after two news calls, so the shorter list came from filtering, not from
  // fetching again.
  EXPECT_EQ(site_.requestsFor(adsPath), 1);
  EXPECT_EQ(site_.requestsFor(versionPath), 1);
  EXPECT_EQ(storage::readPrefs().seen, (std::map<std::string, bool>{{"first", true}, {id79, true}}));

  // The cache itself still holds every announcement.
  EXPECT_EQ(cache_.record->ads.size(), 3u);
}

// The limit itself counts as expired: at 29 minutes the cache answers, at 29 + 1 = 30 both files
// are fetched again.
TEST_F(SiteRoutes, NewsFetchedOncePerThirtyMinutes) {
  call("/api/news");
  now_ += std::chrono::minutes(29);
  call("/api/news");
  EXPECT_EQ(site_.requestsFor(versionPath), 1);
  EXPECT_EQ(site_.requestsFor(adsPath), 1);
  now_ += std::chrono::minutes(1);
  call("/api/news");
  EXPECT_EQ(site_.requestsFor(versionPath), 2);
  EXPECT_EQ(site_.requestsFor(adsPath), 2);
}

// Member names match in any case and unknown members are ignored. A wrong type, an array, an empty
// body or cut JSON is refused.
TEST_F(SiteRoutes, AdSeenBodies) {
  struct Case {
    const char* body;
    Outcome::Kind kind;
  };
  const Case cases[] = {
      {R"({"id":"x"})", Outcome::Kind::None}, {R"({"ID":"y","other":1})", Outcome::Kind::None},
      {"null", Outcome::Kind::None},          {R"({"id":""})", Outcome::Kind::None},
      {R"({"id":5})", Outcome::Kind::Failed}, {R"(["x"])", Outcome::Kind::Failed},
      {"", Outcome::Kind::Failed},            {R"({"id":)", Outcome::Kind::Failed},
  };
  for (const Case& c : cases) {
    const Outcome outcome = call("/api/adseen", c.body);
    EXPECT_EQ(outcome.kind, c.kind) << c.body;
    if (c.kind == Outcome::Kind::Failed) {
      EXPECT_EQ(outcome.message, badInputMessage) << c.body;
    }
  }
  // The null body and the empty id were answered None too, yet neither leaves an entry.
  EXPECT_EQ(storage::readPrefs().seen, (std::map<std::string, bool>{{"x", true}, {"y", true}}));
}

// The scheme must be lowercase "https" at the very start: other casing or a leading space is
// refused, not corrected. A null body counts as a missing address, while a wrong type gets the
// message for unreadable input.
TEST_F(SiteRoutes, LinkOpensOnlyHttps) {
  struct Case {
    const char* body;
    const char* message;  // empty when it opens
  };
  const Case cases[] = {
      {R"({"url":"https://example.org/page?q=1"})", ""},
      {R"({"URL":"https://example.org/"})", ""},
      {R"({"url":"http://example.org/"})", "קישור לא תקין"},
      {R"({"url":"HTTPS://example.org/"})", "קישור לא תקין"},
      {R"({"url":"Https://example.org/"})", "קישור לא תקין"},
      {R"({"url":"file:///etc/passwd"})", "קישור לא תקין"},
      {R"({"url":" https://example.org/"})", "קישור לא תקין"},
      {R"({"url":""})", "קישור לא תקין"},
      {"null", "קישור לא תקין"},
      {R"({"url":1})", "המידע שנשלח לא תקין"},
      {"[]", "המידע שנשלח לא תקין"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = call("/api/link", c.body);
    if (*c.message == 0) {
      EXPECT_EQ(outcome.kind, Outcome::Kind::None) << c.body;
    } else {
      EXPECT_EQ(outcome.kind, Outcome::Kind::Failed) << c.body;
      EXPECT_EQ(outcome.message, c.message) << c.body;
    }
  }
  // Comparing the whole list also proves that no refused case opened anything, and that the query
  // is passed on unchanged.
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.org/page?q=1", "https://example.org/"}));
}

TEST_F(SiteRoutes, MessageOpensTheAddressItBuildsAndNothingThePageNames) {
  // Three cases open one after another, so a gap above zero could refuse the second as too soon.
  channel_.messagePace->gap = std::chrono::steady_clock::duration::zero();
  struct Case {
    const char* body;
    const char* message;  // empty when it opens
  };
  const Case cases[] = {
      {R"({"channel":"whatsapp","phone":"054-6123987","text":"שלום"})", ""},
      {R"({"channel":"sms","phone":"054-6123987","text":"a b"})", ""},
      // An address of the page's own is never opened, whatever member carries it.
      {R"({"channel":"mail","phone":"054-6123987","text":"x","url":"https://evil.example/","address":"file:///etc/passwd"})", ""},
      {R"({"channel":"https://evil.example/","text":"x"})", "דרך השליחה לא מוכרת"},
      {R"({"url":"https://evil.example/"})", "דרך השליחה לא מוכרת"},
      {R"({"channel":"sms","phone":"+1 555","text":"x"})", "למספר הטלפון הזה אי אפשר לשלוח. אפשר לתקן אותו בכרטיס שלו."},
      {R"({"channel":"mail","text":"  "})", "ההודעה ריקה"},
      {R"({"channel":"mail","text":5})", "המידע שנשלח לא תקין"},
      {"", "המידע שנשלח לא תקין"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = call("/api/message", c.body);
    if (*c.message == 0) {
      EXPECT_EQ(outcome.kind, Outcome::Kind::None) << c.body << " " << outcome.message;
    } else {
      EXPECT_EQ(outcome.kind, Outcome::Kind::Failed) << c.body;
      EXPECT_EQ(outcome.message, c.message) << c.body;
    }
  }
  // The number 054-6123987 loses its hyphen and its leading 0 becomes 972, giving 972546123987.
  // Text is percent-encoded by UTF-8 byte, with a space as %20 rather than a plus. Mail ignores
  // the phone, leaving the recipient empty.
  EXPECT_EQ(opened_, (std::vector<std::string>{
                         "https://wa.me/972546123987?text=%D7%A9%D7%9C%D7%95%D7%9D",
                         "sms:972546123987?body=a%20b",
                         "mailto:?subject=%D7%AA%D7%96%D7%9B%D7%95%D7%A8%D7%AA%20%D7%9C%D7%91%D7%93%D7%99%D7%A7%D7%AA%20"
                         "%D7%AA%D7%A4%D7%99%D7%9C%D7%99%D7%9F%20%D7%95%D7%9E%D7%96%D7%95%D7%96%D7%95%D7%AA&body=x"}));
}

TEST_F(SiteRoutes, MessagesOpenAtMostOneProgramPerGap) {
  // An hour is far longer than the test runs, so the second call surely falls inside the gap.
  channel_.messagePace->gap = std::chrono::hours(1);
  const std::string body = R"({"channel":"mail","text":"x"})";
  EXPECT_EQ(call("/api/message", body).kind, Outcome::Kind::None);
  const Outcome again = call("/api/message", body);
  EXPECT_EQ(again.kind, Outcome::Kind::Failed);
  EXPECT_EQ(again.message, "ההודעה הקודמת עוד נפתחת. אפשר לנסות שוב בעוד רגע.");
  // A refused message does not count as a launch.
  EXPECT_EQ(call("/api/message", R"({"channel":"sms","text":"x"})").kind, Outcome::Kind::Failed);
  EXPECT_EQ(opened_.size(), 1u);
  // The new gap applies to the next call at once, and the body refused before now opens.
  channel_.messagePace->gap = std::chrono::steady_clock::duration::zero();
  EXPECT_EQ(call("/api/message", body).kind, Outcome::Kind::None);
  EXPECT_EQ(opened_.size(), 2u);
}

}  // namespace
}  // namespace tolvik
