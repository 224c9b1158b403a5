/*
 * Checks how print jobs are stored, aged out and shown as a page. The first tests call the store
 * directly with chosen times, so ageing can be tested without waiting. The KitRoute tests go
 * through the server: a print request stores a job and starts the stub browser, the address is
 * taken from that browser's logged arguments, and the page is then fetched from it. The store is
 * shared by the tests in the process, so the ageing test works far in the future.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "documents/jobs.h"
#include "print_fixture.h"

namespace print_test {
namespace {

using namespace std::chrono_literals;
using documents::addJobAt;
using documents::getJob;

// The body of the 404 reply, without the newline that the server adds after it.
const std::string jobGone = "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.";
const std::string badInput = "המידע שנשלח לא תקין";

TEST(PrintJobs, IdsAreTwentyLowerHexDigitsAndDoNotRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) {
    std::string id = documents::newID();
    // regex_match must cover the whole string, so an id of 19 or 21 digits fails as well as one
    // with upper-case letters.
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{20}"))) << id;
    seen.insert(id);
  }
  // A set drops duplicates, so a single repeated id would leave 499 here.
  EXPECT_EQ(seen.size(), 500u);
}

TEST(PrintJobs, SweepRemovesOnlyJobsOlderThanTwoHoursAndOnlyWhenAJobIsStored) {
  // Far ahead of the real clock, so jobs of other tests neither sweep these nor are kept by them.
  const auto start = documents::JobClock::now() + 10000h;
  // The two jobs are stored one second apart, so one later moment can find the first too old and
  // the second still young enough.
  const std::string first = addJobAt("{\"a\":1}", std::vector<std::string>{"p"}, start);
  const std::string second = addJobAt("2", std::nullopt, start + 1s);

  // Reading never ages a job out.
  for (int i = 0; i < 3; ++i) ASSERT_NE(getJob(first), nullptr);
  EXPECT_EQ(getJob(first)->data, "{\"a\":1}");
  EXPECT_EQ(getJob(first)->parts, std::vector<std::string>{"p"});
  EXPECT_FALSE(getJob(second)->parts.has_value());

  // Exactly 7,200 seconds old: kept.
  addJobAt("3", std::nullopt, start + 7200s);
  // The second job is 7,199 seconds old at this point. The limit itself still counts as young, so
  // a sweep that used "at least two hours" would fail here.
  EXPECT_NE(getJob(first), nullptr);
  // One tick more: swept; the younger job stays.
  addJobAt("4", std::nullopt, start + 7200s + documents::JobClock::duration(1));
  EXPECT_EQ(getJob(first), nullptr);
  EXPECT_NE(getJob(second), nullptr);
  // The second job was stored at start + 1s, so this moment makes it 7,200 seconds and one tick
  // old, just past the limit.
  addJobAt("5", std::nullopt, start + 7201s + documents::JobClock::duration(1));
  EXPECT_EQ(getJob(second), nullptr);
}

TEST(PrintJobs, UnknownIdsAreNotFound) {
  EXPECT_EQ(getJob(""), nullptr);
  EXPECT_EQ(getJob("00000000000000000000"), nullptr);
}

class KitRoute : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    stub("chromium");  // the print window's browser
    ::setenv("DISPLAY", ":0", 1);  // and a desktop to show it on
  }

  // Sends a print request and gives the address the print window was opened on.
  std::string printWindowAddress(const std::string& body) {
    // The stub's log grows through the whole test, so the wait below is for one call more than
    // were there before the request.
    const size_t before = calls("chromium").size();
    HttpReply reply = server->api("/api/print", body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, "{\"ok\":true}\n");
    auto found = awaitCalls("chromium", before + 1);
    if (found.size() != before + 1) {
      ADD_FAILURE() << "no print window opened";
      return {};
    }
    for (const auto& args : found) {
      for (const auto& arg : args) {
        // The log also holds earlier windows of the same test. Skipping addresses already handed
        // out picks the new one without relying on the order of the log.
        if (arg.rfind("--app=", 0) == 0 && !opened.count(arg)) {
          opened.insert(arg);
          EXPECT_EQ(args.back(), "--window-size=1000,800");
          EXPECT_NE(std::find(args.begin(), args.end(), "--user-data-dir=" + (home / "data/VorlenTolvik/window").string()),
                    args.end());
          // Drops the six characters of "--app=" and leaves the bare address.
          return arg.substr(6);
        }
      }
    }
    ADD_FAILURE() << "no --app argument";
    return {};
  }

  // The part of an address after the server's own address.
  std::string pathOf(const std::string& address) const {
    const std::string prefix = server->url("");
    EXPECT_EQ(address.substr(0, prefix.size()), prefix);
    return address.substr(prefix.size());
  }

  // The --app arguments already returned. GoogleTest builds a new fixture for each test, so the
  // set starts empty each time.
  std::set<std::string> opened;
};

TEST_F(KitRoute, PrintOpensAWindowOnTheJobsPageWhichCanBeReloaded) {
  // The name holds what could break a script block: a closing script tag, a real U+2028 character
  // and text that looks like a template placeholder. The uneven spacing shows whether the data is
  // passed on as written or formatted anew.
  const std::string data = "{ \"data\" : {\"people\":[{\"name\":\"a</script><b>\u2028__TOKEN__\"}]},\n \"ids\": [] }";
  const std::string path = pathOf(printWindowAddress("{\"data\": " + data + ", \"parts\": [\"a<b&c\"]}"));
  ASSERT_TRUE(std::regex_match(path, std::regex("/kit\\?auto=1&job=[0-9a-f]{20}"))) << path;

  HttpReply page = get(path);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_EQ(page.headers["cache-control"], "no-store");
  EXPECT_EQ(page.headers["x-frame-options"], "DENY");
  // The data as sent, spacing kept, made safe to stand in the script; placeholders in it stay.
  const std::string embedded =
      "{ \"data\" : {\"people\":[{\"name\":\"a\\u003c/script>\\u003cb>\\u2028__TOKEN__\"}]},\n \"ids\": [] }";
  EXPECT_NE(page.body.find("var parts = [\"a\\u003cb\\u0026c\"];\n  var data = Core.unpack(" + embedded + ");"),
            std::string::npos)
      << page.body.substr(page.body.rfind("<body>"));
  EXPECT_EQ(page.body.find("a</script>"), std::string::npos);
  // Only the page before the data is searched for unfilled placeholders, because the data itself
  // rightly contains __TOKEN__.
  EXPECT_FALSE(std::regex_search(page.body.substr(0, page.body.find(embedded)), std::regex("__[A-Z]+__")));
  EXPECT_NE(page.body.find("<title>Tolvik</title>"), std::string::npos);
  EXPECT_NE(page.body.find("<link rel=\"icon\" href=\"data:image/png;base64,"), std::string::npos);

  // The job is not used up: the same page again, and with any method.
  EXPECT_EQ(get(path).body, page.body);
  testing_support::HttpRequest post;
  post.method = "POST";
  post.url = server->url(path);
  EXPECT_EQ(testing_support::send(post).body, page.body);
}

TEST_F(KitRoute, AbsentDataAndPartsBecomeNull) {
  // An empty object, a bare null and an explicit null member must give the same page.
  for (const std::string& body : {std::string("{}"), std::string("null"), std::string("{\"data\":null}")}) {
    HttpReply page = get(pathOf(printWindowAddress(body)));
    EXPECT_NE(page.body.find("var parts = null;\n  var data = Core.unpack(null);"), std::string::npos) << body;
  }
  // Empty lists were sent, so they must arrive as lists and not turn into null.
  HttpReply page = get(pathOf(printWindowAddress("{\"parts\":[], \"data\":[]}")));
  EXPECT_NE(page.body.find("var parts = [];\n  var data = Core.unpack([]);"), std::string::npos);
}

TEST_F(KitRoute, UnknownJobsGetTheMessageWith404) {
  // Covers no job parameter, an empty one, a well-formed id that was never stored and one that is
  // not in the form of an id.
  for (const char* path : {"/kit", "/kit?job=", "/kit?job=00000000000000000000", "/kit?auto=1&job=nothing"}) {
    HttpReply reply = get(path);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.body, jobGone + "\n") << path;
    EXPECT_EQ(reply.headers["content-type"], "text/plain; charset=utf-8");
    EXPECT_EQ(reply.headers["x-content-type-options"], "nosniff");
  }
}

TEST_F(KitRoute, UnreadableBodiesStoreNothingAndOpenNoWindow) {
  for (const std::string& body : {std::string(""), std::string("{\"data\":"), std::string("{\"parts\":5}"),
                                  std::string("{\"parts\":[1]}"), std::string("{\"parts\":\"a\"}"), std::string("[]")}) {
    HttpReply reply = server->api("/api/print", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(member(reply.body, "error"), badInput) << body;
  }
  // A window would be started in the background, so the log is read only after a pause; an
  // immediate look could miss a late start.
  EXPECT_TRUE(callsAfterAPause("chromium").empty());
}

}  // namespace
}  // namespace print_test
