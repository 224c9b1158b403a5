// The site check's child: each way it can fail is made to happen with a stand-in child (a shell
// script in its place), and each gives a failure that the news record and its route report.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/site_routes.h"
#include "site/get_json.h"
#include "site/local_site.h"
#include "site/news.h"
#include "support/environment.h"
#include "support/outside_programs.h"

namespace site {
namespace {

using namespace std::chrono_literals;

// A child that runs `script` in the shell, its time limit and address as $1 and $2.
Fetcher scriptChild(const std::string& script) {
  Fetcher fetcher;
  fetcher.program = "/bin/sh";
  fetcher.leadArgs = {"-c", script, "sh"};
  fetcher.timeLimitMs = 300;
  fetcher.startMargin = 0ms;
  return fetcher;
}

struct ChildCase {
  const char* name;
  Fetcher fetcher;
  std::string reason;  // the failure's reason; empty when the body below comes
  std::string body;
};

Fetcher missingProgram() {
  Fetcher fetcher = scriptChild("");
  fetcher.program = "/nonexistent/tolvik";
  return fetcher;
}

Fetcher smallLimit(Fetcher fetcher, std::size_t bytes) {
  fetcher.maxBytes = bytes;
  return fetcher;
}

class SiteFetchChild : public testing::TestWithParam<ChildCase> {};

TEST_P(SiteFetchChild, GivesTheBodyOrAFailure) {
  const ChildCase& c = GetParam();
  const auto start = std::chrono::steady_clock::now();
  const auto got = getBody(c.fetcher, "https://site.invalid/apps/tolvik/version.json");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  if (c.reason.empty()) {
    ASSERT_TRUE(got.ok()) << got.failure().message;
    EXPECT_EQ(*got, c.body);
  } else {
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.failure().message, c.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SiteFetchChild,
    testing::Values(
        ChildCase{"Body", scriptChild("printf 'body\\n{\"version\":\"1\"}'"), "", "{\"version\":\"1\"}"},
        ChildCase{"EmptyBody", scriptChild("printf 'body\\n'"), "", ""},
        ChildCase{"ArgumentsReachTheChild", scriptChild("printf 'body\\n%s %s' \"$1\" \"$2\""), "",
                  "300 https://site.invalid/apps/tolvik/version.json"},
        ChildCase{"SiteFailure", scriptChild("printf 'failed\\nCould not resolve host'"), "Could not resolve host", ""},
        ChildCase{"CannotStart", missingProgram(), "the site check could not be started", ""},
        ChildCase{"KilledAtItsLimit", scriptChild("printf 'body\\n'; exec sleep 30"),
                  "the site check took longer than its limit", ""},
        ChildCase{"ClosesItsOutputAndHangs", scriptChild("exec >&-; exec sleep 30"),
                  "the site check took longer than its limit", ""},
        ChildCase{"Garbage", scriptChild("printf 'HTTP/1.1 200 OK\\r\\n'"), "the site check's answer is unreadable", ""},
        ChildCase{"NothingAtAll", scriptChild("true"), "the site check's answer is unreadable", ""},
        ChildCase{"OverTheLimit", smallLimit(scriptChild("printf 'body\\n'; head -c 100000 /dev/zero"), 1000),
                  "the reply is longer than 1000 bytes", ""},
        ChildCase{"JustOverTheLimit", smallLimit(scriptChild("printf 'body\\n'; head -c 1001 /dev/zero"), 1000),
                  "the reply is longer than 1000 bytes", ""},
        ChildCase{"AtTheLimit", smallLimit(scriptChild("printf 'body\\n'; printf '%1000s' ''"), 1000), "",
                  std::string(1000, ' ')},
        ChildCase{"EndsWithAnError", scriptChild("printf 'body\\nhalf'; exit 3"), "the site check ended without an answer", ""},
        ChildCase{"KilledBySignal", scriptChild("printf 'body\\nhalf'; kill -9 $$"),
                  "the site check ended without an answer", ""}),
    [](const testing::TestParamInfo<ChildCase>& info) { return std::string(info.param.name); });

// A child killed at its limit takes what it started with it.
TEST(SiteFetchChild, WhatTheChildStartedEndsWithIt) {
  const auto folder = testing_support::freshTempDir("tolvik-child-");
  const std::string pidFile = (folder / "pid").string();
  const auto got = getBody(scriptChild("sleep 30 & echo $! > '" + pidFile + "'; wait"), "https://site.invalid/");
  ASSERT_FALSE(got.ok());
  pid_t grandchild = 0;
  std::ifstream(pidFile) >> grandchild;
  ASSERT_GT(grandchild, 0);
  // Killed, and reaped by init once its parent is gone: it disappears within moments.
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (::kill(grandchild, 0) == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  EXPECT_NE(::kill(grandchild, 0), 0);
  std::filesystem::remove_all(folder);
}

// A failed child counts as a failed fetch: /api/news says so in its record, as for a site that
// can't be reached.
TEST(SiteFetchChild, NewsRouteReportsAFailedChild) {
  const auto home = testing_support::freshTempDir("tolvik-child-");
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    saved.emplace_back(name, testing_support::getEnv(name));
    testing_support::setEnv(name, home.string());
  }
  NewsCache cache;
  tolvik::SiteChannel channel;
  channel.cache = &cache;
  channel.source.base = "https://site.invalid/";
  channel.source.fetcher = scriptChild("printf garbage");
  tolvik::RouteTable table;
  tolvik::addSiteRoutes(table, channel);
  const tolvik::Outcome outcome = table.at("/api/news").api(tolvik::Request{});
  ASSERT_EQ(outcome.kind, tolvik::Outcome::Kind::Value);
  EXPECT_EQ(outcome.json, R"({"latest":"","url":"","newer":false,"ads":[],"error":true})");
  for (const auto& [name, value] : saved)
    if (value) testing_support::setEnv(name, *value);
    else testing_support::unsetEnv(name);
  std::filesystem::remove_all(home);
}

// The built program as the child, against a local site: the body comes through unchanged, and the
// site's own failure comes back as its reason.
TEST(SiteFetchChild, BuiltProgramFetches) {
  std::string big(700000, 'x');
  big[1] = '\0';
  sitetest::LocalSite local([&](const std::string& target) {
    return target == "/big" ? sitetest::ok(big) : sitetest::status(404);
  });
  const auto got = getBody(sitetest::builtFetcher(), local.base() + "big");
  ASSERT_TRUE(got.ok()) << got.failure().message;
  EXPECT_EQ(*got, big);
  const auto missing = getBody(sitetest::builtFetcher(), local.base() + "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.failure().message, "the site answered with status 404");
}

}  // namespace
}  // namespace site
