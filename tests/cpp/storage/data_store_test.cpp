/*
 * Tests the storage functions for the data document, its draft and its daily backups by calling
 * them directly and reading the folder back. The day is passed in as text, so a test can move
 * between days without a clock. A save returns an optional failure, which is why ASSERT_FALSE
 * means it succeeded. Write failures are provoked by a folder standing where the temporary file
 * has to go.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "storage/data_store.h"
#include "common/day_key.h"
#include "storage/data_store_fixture.h"

namespace storage_test {
namespace {

TEST_F(DataStoreTest, SavesTheDocumentByteForByteWithOneBackupADay) {
  // Odd spacing, a line break and a tab would all be lost if the document were parsed and written
  // out again.
  const std::string first = "{ \"people\" : [ ],\n\t\"items\":[1, 2] }";
  ASSERT_FALSE(storage::saveData(first, "2026-03-01"));
  EXPECT_EQ(readFile(config() / "data.json"), first);
  EXPECT_EQ(readFile(backup("2026-03-01")), first);

  ASSERT_FALSE(storage::saveData("\"second\"", "2026-03-01"));
  EXPECT_EQ(readFile(config() / "data.json"), "\"second\"");
  EXPECT_EQ(readFile(backup("2026-03-01")), first);  // the day's first save stays

  ASSERT_FALSE(storage::saveData("[3]", "2026-03-02"));
  EXPECT_EQ(readFile(backup("2026-03-02")), "[3]");
  EXPECT_EQ(backupFolder(), (std::vector<std::string>{"data-2026-03-01.json", "data-2026-03-02.json"}));
  EXPECT_EQ(storage::dataFileText(), "[3]");
}

TEST_F(DataStoreTest, FirstSaveOfANewDayTrimsToTheFortyNewest) {
  // With the new day there are 41 backups, so one has to go: the oldest, 2026-01-01. The text file
  // is neither counted nor removed.
  seedFortyBackups();
  writeFile(backups() / "notes.txt", "not a backup");
  ASSERT_FALSE(storage::saveData("{}", "2026-02-10"));
  std::vector<std::string> names = backupFolder();
  EXPECT_EQ(names.size(), 41u);  // 40 backups and the unrelated file
  EXPECT_FALSE(fs::exists(backup("2026-01-01")));
  EXPECT_TRUE(fs::exists(backup("2026-01-02")));
  EXPECT_TRUE(fs::exists(backup("2026-02-10")));
  EXPECT_TRUE(fs::exists(backups() / "notes.txt"));

  // A later save of the same day neither writes nor trims.
  ASSERT_FALSE(storage::saveData("{\"later\":1}", "2026-02-10"));
  EXPECT_EQ(backupFolder(), names);
}

TEST_F(DataStoreTest, EntriesBeginningWithDataCountTowardsTheFortyButAreNotListed) {
  seedFortyBackups();
  writeFile(backups() / "data-zz.txt", "odd");  // sorts after every day
  fs::create_directories(backups() / "data-0000");
  writeFile(backups() / "data-0000" / "inside", "x");  // sorts first: its delete fails and counts as done
  // The folder now holds 40 + 2 odd entries + the new day = 43, three over the limit. The first
  // three by name are data-0000, 2026-01-01 and 2026-01-02; the folder can't be deleted and
  // nothing else goes in its place, so 41 remain.
  ASSERT_FALSE(storage::saveData("{}", "2026-02-10"));

  EXPECT_EQ(readFile(backups() / "data-0000" / "inside"), "x");  // never deleted with what it holds
  EXPECT_FALSE(fs::exists(backup("2026-01-01")));
  EXPECT_FALSE(fs::exists(backup("2026-01-02")));
  EXPECT_TRUE(fs::exists(backup("2026-01-03")));
  EXPECT_TRUE(fs::exists(backups() / "data-zz.txt"));
  EXPECT_EQ(backupFolder().size(), 41u);

  std::vector<storage::BackupEntry> listed = storage::listBackups();
  // The 41 entries less the two odd ones, newest first.
  ASSERT_EQ(listed.size(), 39u);
  EXPECT_EQ(listed.front().day, "2026-02-10");
  // The size in bytes of the document "{}".
  EXPECT_EQ(listed.front().size, 2);
  EXPECT_EQ(listed[1].day, "2026-02-09");
  EXPECT_EQ(listed.back().day, "2026-01-03");
}

TEST_F(DataStoreTest, ListingWithoutAFolderIsEmpty) { EXPECT_TRUE(storage::listBackups().empty()); }

TEST_F(DataStoreTest, FailedSaveKeepsTheOldDocumentAndMakesNoBackup) {
  ASSERT_FALSE(storage::saveData("{\"old\":true}", "2026-04-01"));
  // Blocks the temporary file, so the write fails before data.json is replaced. The backup must
  // not exist either, or it would hold a document that was never saved.
  fs::create_directories(config() / "data.json.tmp");
  tolvik::Status failed = storage::saveData("{\"new\":true}", "2026-04-02");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "השמירה לא הצליחה");
  EXPECT_EQ(readFile(config() / "data.json"), "{\"old\":true}");
  EXPECT_FALSE(fs::exists(backup("2026-04-02")));
}

TEST_F(DataStoreTest, FailedBackupIsRetriedByTheNextSave) {
  // Blocks only the backup's temporary file; the document itself is still saved.
  fs::create_directories(backup("2026-05-01").string() + ".tmp");
  ASSERT_FALSE(storage::saveData("[1]", "2026-05-01"));  // not reported
  EXPECT_FALSE(fs::exists(backup("2026-05-01")));
  fs::remove(backup("2026-05-01").string() + ".tmp");
  ASSERT_FALSE(storage::saveData("[2]", "2026-05-01"));
  // The day's backup is whatever the first successful attempt holds, here the second document, not
  // the first.
  EXPECT_EQ(readFile(backup("2026-05-01")), "[2]");
}

TEST_F(DataStoreTest, StoredFilesAreReadAsTheyStand) {
  // A missing file gives no value, which differs from an empty text.
  EXPECT_FALSE(storage::dataFileText());
  EXPECT_FALSE(storage::draftFileText());
  writeFile(config() / "data.json", "{\"cut\": [1, 2");
  EXPECT_EQ(storage::dataFileText(), "{\"cut\": [1, 2");  // judged by the reply, which gives null
  ASSERT_FALSE(storage::saveDraft(" {\"d\" : 1} "));
  EXPECT_EQ(storage::draftFileText(), " {\"d\" : 1} ");
  EXPECT_EQ(readFile(config() / "draft.json"), " {\"d\" : 1} ");
}

TEST_F(DataStoreTest, ReadsABackupOnlyForADayKeyShape) {
  // No such date exists, but the digits have the right shape and that is all that is checked.
  writeFile(backup("2026-13-45"), "{\"odd\": true}");
  writeFile(backup("2026-06-01"), "{broken");
  writeFile(config() / "data.json", "{\"secret\":1}");
  tolvik::Result<std::string> odd = storage::readBackup("2026-13-45");
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(*odd, "{\"odd\": true}");

  // The first has the right shape but its content doesn't parse, and the second has no file. The
  // rest fail on shape, among them paths leading out of the folder, a trailing newline and
  // full-width digits. All get the same message, so the caller can't tell the reasons apart.
  for (std::string day : {"2026-06-01", "2026-06-02", "2026-6-01", "", "../data", "../../VorlenTolvik/data",
                          "2026-06-01\n", "２０２６-06-01"}) {
    tolvik::Result<std::string> read = storage::readBackup(day);
    ASSERT_FALSE(read.ok()) << day;
    EXPECT_EQ(read.failure().message, "לא נמצא");
  }
}

TEST_F(DataStoreTest, ConcurrentSavesLoseNothingAndWriteOneBackup) {
  std::vector<std::string> documents;
  // Each document has its own number and length, so a mixture of two saves would equal none of
  // them.
  for (int i = 0; i < 12; ++i) documents.push_back("{\"n\":" + std::to_string(i) + ",\"pad\":\"" + std::string(50000 + i, 'x') + "\"}");
  std::vector<std::thread> savers;
  // One counter per thread, so the threads never write to the same element and need no lock.
  std::vector<int> failures(documents.size(), 0);
  for (size_t i = 0; i < documents.size(); ++i) {
    // The index is captured by value because the loop changes it; the rest can be references since
    // every thread is joined before they go out of scope.
    savers.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) {
        if (storage::saveData(documents[i], "2026-07-01")) ++failures[i];
      }
    });
  }
  for (auto& saver : savers) saver.join();
  EXPECT_EQ(std::count(failures.begin(), failures.end(), 0), static_cast<long>(documents.size()));
  std::string stored = readFile(config() / "data.json");
  // Which save comes last is not fixed, only that the file holds one whole document.
  EXPECT_NE(std::find(documents.begin(), documents.end(), stored), documents.end());
  EXPECT_EQ(backupFolder(), std::vector<std::string>{"data-2026-07-01.json"});
  std::string backedUp = readFile(backup("2026-07-01"));
  EXPECT_NE(std::find(documents.begin(), documents.end(), backedUp), documents.end());
}

// Every file in the configuration folder and its backups, with its content.
std::map<std::string, std::string> storedFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // Iterating over a missing folder would throw, so it counts as holding no files.
  if (!fs::exists(folder)) return files;
  // Names are relative with forward slashes, so the expected "backups/..." keys match on any
  // system.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = readFile(entry.path());
  return files;
}

// An unreadable body is reported by readable alone; saved stays empty because no write was
// attempted, let alone failed.
TEST_F(DataStoreTest, BodySaveStoresTheFirstValueAndNothingForABodyThatIsNone) {
  struct Case {
    std::string body;
    bool readable;
    std::string stored;  // "data.json" and the day's backup afterwards
  };
  const std::vector<Case> cases = {
      {" \n{\"a\": [1, 2]}\r\n\t", true, "{\"a\": [1, 2]}"},
      {"[1] [2]", true, "[1]"},              // text after the value is left out
      {"{\"a\":1}  garbage", true, "{\"a\":1}"},
      {"{\"a\":", false, "old"},             // nothing touched: no temporary file left either
      {"", false, "old"},
      {"]", false, "old"},
  };
  int day = 1;
  for (const Case& c : cases) {
    fs::remove_all(config());
    char today[32];
    std::snprintf(today, sizeof today, "2026-09-%02d", day++);
    ASSERT_FALSE(storage::saveData("old", "2026-08-31"));
    // Leaves only data.json, so any backup found afterwards was made by the call under test.
    fs::remove(backup("2026-08-31"));
    storage::BodySave save = storage::saveDataBody(c.body, today);
    EXPECT_EQ(save.readable, c.readable) << c.body;
    EXPECT_FALSE(save.saved) << c.body;
    std::map<std::string, std::string> expected = {{"data.json", c.stored}};
    if (c.readable) expected["backups/data-" + std::string(today) + ".json"] = c.stored;
    // Comparing every file, not just the expected ones, also catches a leftover temporary file.
    EXPECT_EQ(storedFiles(config()), expected) << c.body;
  }
}

TEST_F(DataStoreTest, BodySaveThatCannotWriteTheDocumentLeavesNoBackup) {
  ASSERT_FALSE(storage::saveData("{\"old\":true}", "2026-10-01"));
  fs::create_directories(config() / "data.json.tmp");
  storage::BodySave save = storage::saveDataBody("{\"new\":true}", "2026-10-02");
  // The body was fine and the write was not, so the two results differ here.
  EXPECT_TRUE(save.readable);
  ASSERT_TRUE(save.saved);
  EXPECT_EQ(save.saved->message, "השמירה לא הצליחה");
  EXPECT_EQ(readFile(config() / "data.json"), "{\"old\":true}");
  EXPECT_FALSE(fs::exists(backup("2026-10-02")));
  // The backup's temporary file must be gone too, not only the finished backup.
  EXPECT_FALSE(fs::exists(backup("2026-10-02").string() + ".tmp"));

  // A later save of the day once the way is clear writes both.
  fs::remove(config() / "data.json.tmp");
  ASSERT_FALSE(storage::saveDataBody("[2]", "2026-10-02").saved);
  EXPECT_EQ(readFile(backup("2026-10-02")), "[2]");
  EXPECT_EQ(readFile(config() / "data.json"), "[2]");
}

TEST(TodayKey, IsTheLocalDateAsADayKey) {
  std::string today = tolvik::todayKey();
  ASSERT_EQ(today.size(), 10u);
  std::time_t now = std::time(nullptr);
  char expected[16];
  // Uses local time, so the day changes at local midnight rather than at midnight UTC.
  std::strftime(expected, sizeof expected, "%Y-%m-%d", std::localtime(&now));
  EXPECT_EQ(today, expected);
}

}  // namespace
}  // namespace storage_test
