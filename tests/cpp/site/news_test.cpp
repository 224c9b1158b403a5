// The news record made from a local site: the version record's cases, the limits of one exchange,
// and the 30-minute cache.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "site/get_json.h"
#include "site/local_site.h"
#include "site/news.h"

namespace site {
namespace {

using sitetest::LocalSite;
using sitetest::SiteAnswer;

const std::string versionPath = "/apps/tolvik/version.json";
const std::string adsPath = "/apps/tolvik/ads.json";

// A version record of exactly `size` bytes (its notes padded).
std::string versionRecordOfSize(std::size_t size) {
  const std::string head = R"({"version":"1.0.1","url":"https://dl.example/","notes":")";
  const std::string tail = R"("})";
  // The fixed parts take 56 and 2 bytes, so a size of 1048576 gets 1048518 bytes of padding. A
  // size under 58 would wrap the unsigned subtraction.
  return head + std::string(size - head.size() - tail.size(), 'n') + tail;
}

// Sends fetches to the local server through the built program, and fixes the day so that results
// don't depend on when the tests run. `local` must outlive the fetches made with the result, which
// holds only its address.
NewsSite siteAt(const LocalSite& local) {
  NewsSite source;
  source.base = local.base();
  source.fetcher = sitetest::builtFetcher();
  source.today = [] { return std::string("2024-05-10"); };
  return source;
}

// One answer to the version request, followed by the fields expected in the news record made from
// it.
struct VersionCase {
  const char* name;
  SiteAnswer answer;
  std::string latest;
  std::string url;  // "BASE" for the site's own address
  bool newer;
  bool error;
};

class SiteVersionRecord : public testing::TestWithParam<VersionCase> {};

TEST_P(SiteVersionRecord, MakesTheNewsRecord) {
  const VersionCase& c = GetParam();
  // The ads request gets a 404 in every case, so the rows that expect no error also show that
  // failed ads don't set it.
  LocalSite local([&](const std::string& target) { return target == versionPath ? c.answer : sitetest::status(404); });
  NewsCache cache;
  const News news = fetchNews(cache, siteAt(local));
  EXPECT_EQ(news.latest, c.latest);
  // The server's port is known only once it runs, so the table holds the marker "BASE" and the
  // real address is put in here.
  EXPECT_EQ(news.url, c.url == "BASE" ? local.base() : c.url);
  EXPECT_EQ(news.newer, c.newer);
  EXPECT_EQ(news.error, c.error);
  EXPECT_TRUE(news.ads.empty());
  if (c.error) {
    // The 404 and 201 rows send a record with notes in it, and this shows that none of it leaks
    // into a failed result.
    EXPECT_EQ(news.notes, "");
  }
}

// Also sent with statuses 404 and 201, so that those rows can fail only because of their status.
const std::string good = R"({"version":"1.0.1","url":"https://dl.example/get","notes":"new"})";

// A download address that is absent or plain http is replaced by the site's own and is no error,
// whereas a field of the wrong type fails the whole record. The size limit is inclusive: 1048576
// bytes pass and 1048577 fail. The rows count 1.0.1 as newer and 1.0.0 as not, so they depend on
// the version they are compared with.
INSTANTIATE_TEST_SUITE_P(
    Site, SiteVersionRecord,
    testing::Values(
        VersionCase{"newer", sitetest::ok(good), "1.0.1", "https://dl.example/get", true, false},
        VersionCase{"equal", sitetest::ok(R"({"version":"1.0.0","url":"https://dl.example/get"})"), "1.0.0",
                    "https://dl.example/get", false, false},
        VersionCase{"http_download_address", sitetest::ok(R"({"version":"2.0","url":"http://dl.example/get"})"),
                    "2.0", "BASE", true, false},
        VersionCase{"no_download_address", sitetest::ok(R"({"version":"2.0"})"), "2.0", "BASE", true, false},
        VersionCase{"version_a_number", sitetest::ok(R"({"version":1.1,"url":"https://dl.example/"})"), "", "",
                    false, true},
        VersionCase{"url_a_list", sitetest::ok(R"({"version":"1.1","url":["https://dl.example/"]})"), "", "",
                    false, true},
        VersionCase{"not_an_object", sitetest::ok(R"(["1.1"])"), "", "", false, true},
        VersionCase{"not_json", sitetest::ok("<html>moved</html>"), "", "", false, true},
        VersionCase{"status_404", SiteAnswer{404, good, {}, SiteAnswer::Mode::Whole}, "", "", false, true},
        VersionCase{"status_201", SiteAnswer{201, good, {}, SiteAnswer::Mode::Whole}, "", "", false, true},
        VersionCase{"exactly_1_MiB", sitetest::ok(versionRecordOfSize(1048576)), "1.0.1", "https://dl.example/",
                    true, false},
        VersionCase{"1_MiB_and_one_byte", sitetest::ok(versionRecordOfSize(1048577)), "", "", false, true}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// The version request is redirected by a path without a host, and the ads request gets a single
// object, which must come out as one ad. The loop covers the request made after the redirect too,
// so the headers are checked on both hops.
TEST(SiteNews, FollowsRedirectsAndSendsOnlyNoCache) {
  LocalSite local([](const std::string& target) {
    if (target == versionPath) return SiteAnswer{301, "", "/moved/version.json", SiteAnswer::Mode::Whole};
    if (target == "/moved/version.json") return sitetest::ok(good);
    return sitetest::ok(R"({"id":"n","title":"hello"})");
  });
  NewsCache cache;
  const News news = fetchNews(cache, siteAt(local));
  EXPECT_EQ(news.latest, "1.0.1");
  EXPECT_FALSE(news.error);
  ASSERT_EQ(news.ads.size(), 1u);
  EXPECT_EQ(news.ads[0].id, "n");
  for (const auto& request : local.requests()) {
    // at() throws for an absent name, so a missing header is turned into "" and fails the
    // comparison instead.
    EXPECT_EQ(request.headers.count("cache-control") ? request.headers.at("cache-control") : "", "no-cache");
    EXPECT_EQ(request.headers.count("user-agent"), 0u) << request.target;
  }
}

// Each site has one working half. A version request answered with 500 sets the error yet keeps the
// ad, while unreadable ads leave an empty list and no error.
TEST(SiteNews, VersionAndAdsFailIndependently) {
  LocalSite adsOnly([](const std::string& target) {
    return target == adsPath ? sitetest::ok(R"({"id":"a","title":"A"})") : sitetest::status(500);
  });
  NewsCache first;
  const News withAds = fetchNews(first, siteAt(adsOnly));
  EXPECT_TRUE(withAds.error);
  ASSERT_EQ(withAds.ads.size(), 1u);

  LocalSite versionOnly([](const std::string& target) {
    return target == versionPath ? sitetest::ok(good) : sitetest::ok("not json");
  });
  NewsCache second;
  const News withoutAds = fetchNews(second, siteAt(versionOnly));
  EXPECT_FALSE(withoutAds.error);
  EXPECT_EQ(withoutAds.latest, "1.0.1");
  EXPECT_TRUE(withoutAds.ads.empty());
}

// The whole exchange, redirect and a body that never ends included, is cut at 8 seconds.
TEST(SiteNews, ExchangeCutAtEightSeconds) {
  LocalSite local([](const std::string& target) {
    if (target == versionPath) return SiteAnswer{302, "", "/slow", SiteAnswer::Mode::Whole};
    // A byte every 200 ms keeps the connection busy, so a limit on silence alone wouldn't end this
    // exchange; it takes a limit on the total time.
    return SiteAnswer{200, "", {}, SiteAnswer::Mode::Trickle};
  });
  const auto start = std::chrono::steady_clock::now();
  // base() ends in a slash and versionPath starts with one. Dropping the second keeps the target
  // equal to versionPath, which the handler compares exactly.
  const auto body = getBody(sitetest::builtFetcher(), local.base() + versionPath.substr(1));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(body.ok());
  // Shows that the redirect was followed, so the time was spent on the endless body.
  EXPECT_EQ(local.requestsFor("/slow"), 1);
  // The lower bound rules out an early failure for some other reason; the upper one leaves room
  // for starting and ending the child.
  EXPECT_GE(elapsed, std::chrono::milliseconds(7900));
  EXPECT_LT(elapsed, std::chrono::milliseconds(9500));
}

TEST(SiteNews, CacheServesThirtyMinutesFailuresIncluded) {
  std::atomic<bool> siteUp = false;  // read on the site's thread
  LocalSite local([&](const std::string& target) {
    if (!siteUp) return sitetest::status(503);
    return target == versionPath ? sitetest::ok(good) : sitetest::ok(R"({"id":"a","title":"A"})");
  });
  auto now = NewsClock::time_point{} + std::chrono::hours(100);
  NewsSite source = siteAt(local);
  // Captures `now` by reference, so each step added below moves the cache's clock without any
  // waiting.
  source.now = [&] { return now; };
  NewsCache cache;

  EXPECT_TRUE(fetchNews(cache, source).error);
  siteUp = true;
  // One second short of 30 minutes. The site is already up, so an error here can only come from
  // the cache, and the counts of 1 confirm that neither path was asked again.
  now += std::chrono::seconds(1799);
  EXPECT_TRUE(fetchNews(cache, source).error);  // the failure is remembered, not retried
  EXPECT_EQ(local.requestsFor(versionPath), 1);
  EXPECT_EQ(local.requestsFor(adsPath), 1);

  // The total is now exactly 1800 seconds, the first moment at which the record counts as stale
  // and both paths are fetched again.
  now += std::chrono::seconds(1);
  const News fresh = fetchNews(cache, source);
  EXPECT_FALSE(fresh.error);
  EXPECT_EQ(fresh.ads.size(), 1u);
  EXPECT_EQ(local.requestsFor(versionPath), 2);
  EXPECT_EQ(local.requestsFor(adsPath), 2);
}

TEST(SiteNews, ConcurrentRequestsShareOneFetch) {
  LocalSite local([](const std::string& target) { return target == versionPath ? sitetest::ok(good) : sitetest::status(404); });
  const NewsSite source = siteAt(local);
  NewsCache cache;
  std::vector<std::thread> callers;
  // Sized before the threads start: each caller writes only its own element, so no lock is needed
  // as long as the vector isn't resized.
  std::vector<std::string> latest(6);
  for (std::size_t i = 0; i < latest.size(); ++i)
    callers.emplace_back([&, i] { latest[i] = fetchNews(cache, source).latest; });
  // All callers must have ended before `latest` is read below.
  for (auto& caller : callers) caller.join();
  // The count must be 1 whether a caller overlapped the fetch or came after it and was served from
  // the cache.
  EXPECT_EQ(local.requestsFor(versionPath), 1);
  for (const auto& l : latest) EXPECT_EQ(l, "1.0.1");
}

}  // namespace
}  // namespace site
