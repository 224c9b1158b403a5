// The platform's GET for the site channel, against a local plain-HTTP site: the limits it is
// given, the statuses, and which redirects it follows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/http.h"
#include "site/local_site.h"

namespace {

using sitetest::LocalSite;
using sitetest::SiteAnswer;
using Clock = std::chrono::steady_clock;

// Each path is appended straight to local.base(), and the handler sees it with its leading slash:
// get("ten") arrives as "/ten". The limit of 10 bytes is inclusive, so ten bytes pass and eleven
// fail.
TEST(PlatformHttpGet, BodyOfUpToMaxBytesOnStatus200Only) {
  LocalSite local([](const std::string& target) {
    if (target == "/ten") return sitetest::ok("0123456789");
    if (target == "/eleven") return sitetest::ok("0123456789A");
    if (target == "/empty") return sitetest::ok("");
    // The same ten bytes as "/ten", so only the status 201 can make this one fail.
    if (target == "/created") return SiteAnswer{201, "0123456789", {}, SiteAnswer::Mode::Whole};
    return sitetest::status(404);
  });
  const auto get = [&](const std::string& path) { return platform::httpGet(local.base() + path, 5000, 10); };
  EXPECT_EQ(get("ten").value(), "0123456789");
  EXPECT_EQ(get("empty").value(), "");
  // An oversized body fails as a whole, with a message, and is not cut to its first ten bytes.
  const auto tooLong = get("eleven");
  ASSERT_FALSE(tooLong.ok());
  EXPECT_FALSE(tooLong.failure().message.empty());
  EXPECT_FALSE(get("created").ok());
  EXPECT_FALSE(get("missing").ok());
}

TEST(PlatformHttpGet, FollowsHttpRedirectsOnlyAndRefusesOtherSchemes) {
  LocalSite local([](const std::string& target) {
    // The redirect target is a bare path, which has to be resolved against the site's own address.
    if (target == "/moved") return SiteAnswer{302, "", "/there", SiteAnswer::Mode::Whole};
    if (target == "/there") return sitetest::ok("here");
    if (target == "/to-file") return SiteAnswer{302, "", "file:///etc/hostname", SiteAnswer::Mode::Whole};
    return sitetest::status(404);
  });
  EXPECT_EQ(platform::httpGet(local.base() + "moved", 5000, 100).value(), "here");
  EXPECT_FALSE(platform::httpGet(local.base() + "to-file", 5000, 100).ok());
  EXPECT_FALSE(platform::httpGet("file:///etc/hostname", 5000, 100).ok());
}

TEST(PlatformHttpGet, TheTimeLimitCoversTheWholeExchange) {
  LocalSite local([](const std::string&) { return SiteAnswer{200, "", {}, SiteAnswer::Mode::Trickle}; });
  const auto started = Clock::now();
  EXPECT_FALSE(platform::httpGet(local.base() + "slow", 1500, 1 << 20).ok());
  const auto took = Clock::now() - started;
  // The lower bound shows that the 1500 ms limit ended the request and not an earlier error; the
  // upper one leaves room for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(1400));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
}

}  // namespace
