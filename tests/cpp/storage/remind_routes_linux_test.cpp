// The reminder's routes: the summary's shape and size, stored as sent; the switch writes and removes
// the log-in entry and keeps the answer in the preferences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/autostart.h"
#include "platform/processes.h"
#include "shell/login_start.h"
#include "shell/route.h"
#include "storage/prefs.h"
#include "storage/remind_file.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

// The answer to a body of the wrong shape or size, on both routes. A stale summary has a message
// of its own.
const std::string bad = "המידע שנשלח לא תקין";

// Calls the route handlers straight from the table, with no server between, so a test sees the
// outcome itself and then the files it left under the fixture's folders.
class RemindRoutesTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    tolvik::addRemindRoutes(table, tolvik::ServerContext{});
  }

  // tooLarge plays the part of the front door, which marks a body over its limit; the handler must
  // refuse on that mark alone. table.at throws if the route was not registered, so a misspelt
  // route fails the test.
  tolvik::Outcome call(const std::string& route, const std::string& body, bool tooLarge = false) {
    tolvik::Request request;
    request.method = "POST";
    request.path = route;
    request.body = body;
    request.bodyTooLarge = tooLarge;
    return table.at(route).api(request);
  }

  fs::path summaryFile() const { return config() / "remind.json"; }
  fs::path entry() const { return home / "config" / "autostart" / "example.tolvik.Tolvik-remind.desktop"; }

  tolvik::RouteTable table;
};

// A summary of `count` items, each named `name`.
std::string summaryOf(std::size_t count, const std::string& name = "מזוזה · מטבח") {
  std::string text = R"({"soon":60,"items":[)";
  for (std::size_t k = 0; k < count; ++k) {
    if (k) text += ',';
    text += R"({"due":"2025-03-01","name":")" + name + R"("})";
  }
  return text + "]}";
}

TEST_F(RemindRoutesTest, SummaryStoredAsSent) {
  const std::string body = R"( {"soon": 0, "items": [{"due": null, "name": "תפילין"}, {"name": "מזוזה", "due": "2024-02-29", "more": 1}], "x": []} tail)";
  ASSERT_EQ(call("/api/summary", body).kind, tolvik::Outcome::Kind::None);
  // What is stored is the JSON value byte for byte, unknown members included, without the text
  // around it. The 6 is the one space in front plus the five characters of " tail" behind.
  EXPECT_EQ(readFile(summaryFile()), body.substr(1, body.size() - 6));
  std::optional<storage::Summary> stored = storage::loadSummary();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->soon, 0);
  ASSERT_EQ(stored->items.size(), 2u);
  // A null date is read as an empty string, although an empty string in the body itself is
  // refused, as a later test shows.
  EXPECT_EQ(stored->items[0].due, "");
  EXPECT_EQ(stored->items[1].due, "2024-02-29");
  EXPECT_EQ(stored->items[1].name, "מזוזה");
  // the empty register is a summary too
  EXPECT_EQ(call("/api/summary", R"({"soon":60,"items":[]})").kind, tolvik::Outcome::Kind::None);
}

TEST_F(RemindRoutesTest, AnOlderRevisionsSummaryNeverReplacesANewerOne) {
  // The revision is passed as text so that a quoted one, which has the wrong type, can be sent
  // too.
  auto withRevision = [](const std::string& revision, const std::string& name) {
    return R"({"soon":60,"items":[{"due":null,"name":")" + name + R"("}],"revision":)" + revision + "}";
  };
  ASSERT_EQ(call("/api/summary", withRevision("20", "new")).kind, tolvik::Outcome::Kind::None);
  // Just a lower revision is stale: with 20 stored, 19 is refused and the file keeps its content,
  // while another 20 replaces it.
  const tolvik::Outcome stale = call("/api/summary", withRevision("19", "stale"));
  ASSERT_EQ(stale.kind, tolvik::Outcome::Kind::Failed);
  EXPECT_EQ(stale.message, storage::staleSummaryMessage);
  EXPECT_EQ(readFile(summaryFile()), withRevision("20", "new"));
  // the same revision again (the closing flush after the save's own summary) is stored
  EXPECT_EQ(call("/api/summary", withRevision("20", "flushed")).kind, tolvik::Outcome::Kind::None);
  EXPECT_EQ(storage::loadSummary()->revision, 20);
  // A revision given as a string is a fault of shape, so the general message comes back and not
  // the stale one.
  EXPECT_EQ(call("/api/summary", withRevision("\"20\"", "x")).message, bad);
  EXPECT_EQ(readFile(summaryFile()), withRevision("20", "flushed"));
}

TEST_F(RemindRoutesTest, SummaryOfAnotherShapeRefused) {
  // Between them these give the rules: "soon" is a whole number, with -1 and 366 both outside its
  // range; "items" is a list of objects; each needs a name that is not empty and a "due" that is
  // null or a real date with two-digit month and day. 2025-02-29 is refused as no such day exists,
  // while 2024-02-29 passes above. The last two are one past the limits for a name and for the
  // list.
  const std::vector<std::string> refused = {
      "", "null", "[]", R"("text")", "{", R"({"items":[]})", R"({"soon":60})", R"({"soon":60,"items":null})",
      R"({"soon":60,"items":{}})", R"({"soon":null,"items":[]})", R"({"soon":"60","items":[]})",
      R"({"soon":6.5,"items":[]})", R"({"soon":-1,"items":[]})", R"({"soon":366,"items":[]})",
      R"({"soon":60,"items":[null]})", R"({"soon":60,"items":[1]})", R"({"soon":60,"items":[{"name":"a"}]})",
      R"({"soon":60,"items":[{"due":null}]})", R"({"soon":60,"items":[{"due":null,"name":""}]})",
      R"({"soon":60,"items":[{"due":null,"name":null}]})", R"({"soon":60,"items":[{"due":null,"name":5}]})",
      R"({"soon":60,"items":[{"due":"","name":"a"}]})", R"({"soon":60,"items":[{"due":"2025-02-29","name":"a"}]})",
      R"({"soon":60,"items":[{"due":"2025-13-01","name":"a"}]})", R"({"soon":60,"items":[{"due":"2025-3-01","name":"a"}]})",
      R"({"soon":60,"items":[{"due":20250301,"name":"a"}]})",
      summaryOf(1, std::string(storage::summaryMaxNameBytes + 1, 'a')), summaryOf(storage::summaryMaxItems + 1)};
  for (const std::string& body : refused) {
    tolvik::Outcome outcome = call("/api/summary", body);
    EXPECT_EQ(outcome.kind, tolvik::Outcome::Kind::Failed) << body.substr(0, 120);
    EXPECT_EQ(outcome.message, bad);
  }
  // The body itself is a good one, so the refusal comes from the mark alone.
  EXPECT_EQ(call("/api/summary", summaryOf(1), true).message, bad);  // past the front door's limit
  // Looked at after all the refusals, so it covers every one of them: none left a file.
  EXPECT_FALSE(fs::exists(summaryFile()));
}

TEST_F(RemindRoutesTest, SummarySizeCapped) {
  // the most items, each with the longest name, fits; the same padded past the cap does not
  const std::string longest = summaryOf(storage::summaryMaxItems, std::string(storage::summaryMaxNameBytes, 'a'));
  // Holds the three limits together: if the item or name limit is raised without the byte cap, a
  // summary that obeys both could be refused for its size.
  ASSERT_LE(longest.size(), storage::summaryMaxBytes);
  EXPECT_EQ(call("/api/summary", longest).kind, tolvik::Outcome::Kind::None);
  std::string padded = summaryOf(1);
  // The spaces go in after the opening brace, where JSON allows them and where they belong to the
  // value. Shape and items stay good, and the size alone is over the cap.
  padded.insert(1, storage::summaryMaxBytes, ' ');
  EXPECT_EQ(call("/api/summary", padded).message, bad);
  EXPECT_EQ(readFile(summaryFile()), longest);
}

TEST_F(RemindRoutesTest, SwitchWritesAndRemovesTheLogInEntry) {
  // The preference is an optional: nothing stored means the user has not answered yet, which is
  // different from a stored false.
  EXPECT_FALSE(storage::readPrefs().remind);
  ASSERT_EQ(call("/api/remind", R"({"on":true})").kind, tolvik::Outcome::Kind::None);
  const std::string text = readFile(entry());
  const std::string self = platform::selfPath();
  // The line breaks on both sides make sure that the whole line matches. Exec quotes the path
  // because it is split into arguments, whereas TryExec holds the bare path.
  EXPECT_NE(text.find("\nExec=\"" + self + "\" --remind\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nTryExec=" + self + "\n"), std::string::npos) << text;
  EXPECT_EQ(storage::readPrefs().remind, std::optional<bool>(true));

  ASSERT_EQ(call("/api/remind", R"({"on":false})").kind, tolvik::Outcome::Kind::None);
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(storage::readPrefs().remind, std::optional<bool>(false));
  // False must be written out and not left away, or the refusal would read back as no answer.
  EXPECT_NE(readFile(config() / "prefs.json").find("\n \"remind\": false"), std::string::npos);
  // off again, with nothing there, is no failure
  EXPECT_EQ(call("/api/remind", R"({"on":false})").kind, tolvik::Outcome::Kind::None);

  for (const std::string body : {"", "{}", "null", R"({"on":null})", R"({"on":1})", R"({"on":"true"})", "[true]"}) {
    EXPECT_EQ(call("/api/remind", body).message, bad) << body;
  }
  // None of the refused bodies changed the stored answer.
  EXPECT_EQ(storage::readPrefs().remind, std::optional<bool>(false));
}

TEST_F(RemindRoutesTest, AtStartAnEntryTurnedOnButGoneIsWrittenAgain) {
  const std::string self = platform::selfPath();
  struct Case {
    const char* what;
    std::optional<bool> remind;
    std::optional<std::string> entryBefore;  // nothing: no entry
    bool entryAfter;
  };
  const Case cases[] = {
      {"on, entry gone", true, std::nullopt, true},
      {"on, entry there (as the desktop left it)", true, std::string("[Desktop Entry]\nHidden=true\n"), true},
      {"off", false, std::nullopt, false},
      {"not answered", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Clears what the case before left, since an entry still there would hide whether this one was
    // written again.
    fs::remove(entry());
    ASSERT_FALSE(storage::updatePrefs([&](storage::Prefs& prefs) { prefs.remind = c.remind; }));
    if (c.entryBefore) writeFile(entry(), *c.entryBefore);
    // Presence means that the file exists; its content is not judged, so an entry with Hidden=true
    // counts as present.
    EXPECT_EQ(platform::loginStartPresent(), c.entryBefore.has_value()) << c.what;
    tolvik::restoreLoginStart();
    EXPECT_EQ(fs::exists(entry()), c.entryAfter) << c.what;
    if (c.entryBefore) {
      // Writing it afresh would undo the Hidden=true and turn on again what was turned off through
      // the desktop.
      EXPECT_EQ(readFile(entry()), *c.entryBefore) << "an entry that is there is left as it is";
    } else if (c.entryAfter) {
      EXPECT_NE(readFile(entry()).find("\nExec=\"" + self + "\" --remind\n"), std::string::npos) << c.what;
    }
    // In these cases the stored answer stays as it was, including no answer at all.
    EXPECT_EQ(storage::readPrefs().remind, c.remind) << c.what;
  }

  // An entry that can't be written: the switch turns off, to show what is there.
  fs::remove(entry());
  fs::remove(entry().parent_path());
  // With a regular file in the folder's place the entry can't be created by anyone, root included,
  // which taking away permissions would not achieve.
  writeFile(entry().parent_path(), "not a folder");
  ASSERT_FALSE(storage::updatePrefs([](storage::Prefs& prefs) { prefs.remind = true; }));
  tolvik::restoreLoginStart();
  EXPECT_EQ(storage::readPrefs().remind, std::optional<bool>(false));
}

TEST_F(RemindRoutesTest, LogInEntryQuotesThePath) {
  // a path with a space, quotes, a dollar, a backslash and a percent sign, as the Desktop Entry
  // rules want it: quoted and escaped in Exec, the backslash doubled for the key's value
  std::string written;
  // Takes the place of the function that writes the file: it keeps the content and reports
  // success, so the text can be checked without touching the disk.
  auto keep = [&](const std::string&, std::string_view content) -> tolvik::Status {
    written = content;
    return std::nullopt;
  };
  ASSERT_FALSE(platform::setLoginStart(true, "/opt/my apps/a\"b$c\\d%e/tolvik", keep));
  // Exec is escaped twice. Inside the quotes a quote, a dollar and a backslash each get a
  // backslash in front, and then all backslashes are doubled for the key's value: a quote ends up
  // behind two backslashes, and the one backslash of the path becomes four. The percent sign is
  // doubled, as a single one would start a field code.
  EXPECT_NE(written.find("\nExec=\"/opt/my apps/a\\\\\"b\\\\$c\\\\\\\\d%%e/tolvik\" --remind\n"), std::string::npos)
      << written;
  // TryExec has no quoting and no field codes, so only the doubling for the key's value applies:
  // one backslash becomes two, and the quote, dollar and percent sign stay as they are.
  EXPECT_NE(written.find("\nTryExec=/opt/my apps/a\"b$c\\\\d%e/tolvik\n"), std::string::npos) << written;
  written.clear();
  // A line break in the path would end the Exec line and start another key, so such a path is
  // refused, and so is one that is not absolute.
  EXPECT_TRUE(platform::setLoginStart(true, "/opt/a\nExec=/bin/evil", keep));
  EXPECT_TRUE(platform::setLoginStart(true, "tolvik", keep));
  // It was cleared above, so its being empty shows that nothing was handed on for writing in
  // either case.
  EXPECT_EQ(written, "");
}

}  // namespace
}  // namespace storage_test
