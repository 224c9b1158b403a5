/*
 * Checks how the preferences are written as text, read back, and changed on disk. Reading never
 * reports an error: a damaged file counts as empty preferences, and a member of the wrong type is
 * passed over alone. The update tests read the file, change it through a callback and compare the
 * exact bytes, so a change in layout or key order shows up here. As elsewhere, a tolvik::Status
 * that is true holds a failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "platform/durable_files.h"
#include "storage/prefs.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

using PrefsTest = StorageTest;

TEST(PrefsFile, HasTheStoredForm) {
  storage::Prefs empty;
  EXPECT_EQ(storage::prefsFileText(empty), "{\n \"accepted\": false\n}");

  storage::Prefs some;
  some.accepted = true;
  some.seen = {{"b", false}, {"a<1>", true}, {"B", true}};
  EXPECT_EQ(storage::prefsFileText(some),
            "{\n"
            " \"accepted\": true,\n"
            " \"seen\": {\n"
            "  \"B\": true,\n"
            "  \"a\\u003c1\\u003e\": true,\n"
            "  \"b\": false\n"
            " }\n"
            "}");
}

TEST_F(PrefsTest, MissingOrDamagedFileGivesEmptyPreferences) {
  storage::Prefs missing = storage::readPrefs();
  EXPECT_FALSE(missing.accepted);
  EXPECT_TRUE(missing.seen.empty());

  // Anything but one whole JSON value: cut short, text after the value, or none at all.
  for (std::string text : {"not json", "", "{\"accepted\":true,\"seen\":{\"a\":true",
                           "{\"accepted\":true,\"seen\":{\"a\":true}} x", "{\"accepted\":true}{}",
                           "{\"accepted\":tru"}) {
    // Several of these texts hold a good "accepted":true before the damage. What was read up to
    // that point must be thrown away, or half a file would count as the user's consent.
    writeFile(config() / "prefs.json", text);
    storage::Prefs damaged = storage::readPrefs();
    EXPECT_FALSE(damaged.accepted) << text;
    EXPECT_TRUE(damaged.seen.empty()) << text;
  }
}

TEST_F(PrefsTest, MembersOfTheWrongTypeAreSkippedAndTheOthersKept) {
  struct Case {
    std::string text;
    bool accepted;
    std::map<std::string, bool> seen;
  };
  // The value is valid JSON in all of these, so the good parts count. In {"seen":{"a":1}} just the
  // entry "a" is dropped, while a "seen" that is a list gives an empty map. Member names match in
  // any letter case, as "Accepted" and "SEEN" show, and a value that is no object gives the
  // defaults.
  const std::vector<Case> cases = {
      {"{\"accepted\":\"yes\",\"seen\":{\"a\":true}}", false, {{"a", true}}},
      {"{\"accepted\":true,\"seen\":[\"a\"]}", true, {}},
      {"{\"accepted\":true,\"seen\":{\"a\":1}}", true, {}},
      {"{\"seen\":{\"a\":false},\"accepted\":1.5,\"other\":[1]}", false, {{"a", false}}},
      {" {\"Accepted\": true, \"SEEN\": null} \n", true, {}},
      {"[true]", false, {}},
      {"\"accepted\"", false, {}},
      {"null", false, {}},
  };
  for (const Case& c : cases) {
    writeFile(config() / "prefs.json", c.text);
    storage::Prefs read = storage::readPrefs();
    EXPECT_EQ(read.accepted, c.accepted) << c.text;
    EXPECT_EQ(read.seen, c.seen) << c.text;
  }
}

TEST_F(PrefsTest, UpdateKeepsWhatItDoesNotChangeAndFalseValues) {
  writeFile(config() / "prefs.json", "{\"accepted\":false,\"seen\":{\"x\":false,\"y\":true}}");
  // The callback gets the preferences as stored and changes one member; the rest is written back.
  // "x" has to stay in the file as false and not be dropped as if it were unset.
  ASSERT_FALSE(storage::updatePrefs([](storage::Prefs& p) { p.accepted = true; }));
  EXPECT_EQ(readFile(config() / "prefs.json"),
            "{\n \"accepted\": true,\n \"seen\": {\n  \"x\": false,\n  \"y\": true\n }\n}");
  storage::Prefs read = storage::readPrefs();
  EXPECT_TRUE(read.accepted);
  EXPECT_EQ(read.seen, (std::map<std::string, bool>{{"x", false}, {"y", true}}));
}

// The same members in the same order as in the file, but on one line without spaces.
TEST_F(PrefsTest, ReplyFormLeavesOutAnEmptySeenMap) {
  storage::Prefs prefs;
  json::Writer out;
  storage::writePrefs(out, prefs);
  EXPECT_EQ(out.text(), "{\"accepted\":false}");

  prefs.accepted = true;
  prefs.seen = {{"n2", true}, {"n1", false}};
  json::Writer full;
  storage::writePrefs(full, prefs);
  EXPECT_EQ(full.text(), "{\"accepted\":true,\"seen\":{\"n1\":false,\"n2\":true}}");
}

TEST_F(PrefsTest, FailedUpdateGivesThePlatformMessageAndKeepsTheFile) {
  ASSERT_FALSE(storage::updatePrefs([](storage::Prefs& p) { p.seen["kept"] = true; }));
  std::string before = readFile(config() / "prefs.json");
  // A folder at the temporary name makes the write fail before the stored file is touched.
  fs::create_directories(config() / "prefs.json.tmp");
  tolvik::Status failed = storage::updatePrefs([](storage::Prefs& p) { p.accepted = true; });
  ASSERT_TRUE(failed);
  // The system's own words for it: a folder stands where the temporary file goes, and is not removed.
  tolvik::Status removing = platform::removeFile((config() / "prefs.json.tmp").string());
  ASSERT_TRUE(removing);
  EXPECT_EQ(failed->message, removing->message);
  // Two empty messages would also be equal, so the comparison above is not enough by itself.
  EXPECT_NE(failed->message, "");
  EXPECT_EQ(readFile(config() / "prefs.json"), before);
}

}  // namespace
}  // namespace storage_test
