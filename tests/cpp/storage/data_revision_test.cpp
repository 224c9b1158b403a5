#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "common/day_key.h"
#include "shell/route.h"
#include "storage/data_revision.h"
#include "storage/data_store.h"
#include "platform/failure_points.h"
#include "data_revision_fixture.h"
#include "support/environment.h"

namespace storage_test {
namespace {


TEST_F(DataRevisionTest, AnOlderCopyIsRefusedAndNothingIsOverwritten) {
  std::string read = stateRevision();  // both windows read the same revision
  std::string a = revisionOf(save("{\"w\":\"A1\"}", read, "A"));
  EXPECT_NE(a, read);
  EXPECT_EQ(stateRevision(), a);

  // window B still holds the copy it read: refused, the file keeps A's save
  tolvik::Outcome stale = save("{\"w\":\"B\"}", read, "B");
  ASSERT_EQ(stale.kind, tolvik::Outcome::Kind::Failed);
  EXPECT_EQ(stale.message, storage::staleCopyMessage);
  EXPECT_EQ(readFile(config() / "data.json"), "{\"w\":\"A1\"}");
  EXPECT_EQ(stateRevision(), a);

  // A's own saves may overtake each other's replies: a later one from the first base is its own
  std::string a2 = revisionOf(save("{\"w\":\"A2\"}", read, "A", "2"));
  EXPECT_EQ(readFile(config() / "data.json"), "{\"w\":\"A2\"}");
  // once B has reloaded it saves from the current revision, and then A's old base is stale
  std::string b = revisionOf(save("{\"w\":\"B2\"}", a2, "B"));
  EXPECT_EQ(save("{\"w\":\"A3\"}", a2, "A").kind, tolvik::Outcome::Kind::Failed);
  EXPECT_EQ(readFile(config() / "data.json"), "{\"w\":\"B2\"}");
  EXPECT_EQ(stateRevision(), b);
}

TEST_F(DataRevisionTest, AWindowsOlderSaveNeverLandsOverANewerOne) {
  // one window, two saves from one base, the newer arriving first: the older is refused
  std::string read = stateRevision();
  revisionOf(save("{\"w\":\"A2\"}", read, "A", "2"));
  EXPECT_EQ(save("{\"w\":\"A1\"}", read, "A", "1").kind, tolvik::Outcome::Kind::Failed);
  EXPECT_EQ(save("{\"w\":\"A1\"}", read, "A").kind, tolvik::Outcome::Kind::Failed);  // no number: no exception
  EXPECT_EQ(readFile(config() / "data.json"), "{\"w\":\"A2\"}");
  // in order, the closing flush from the base before its reply came is stored after the first
  revisionOf(save("{\"w\":\"A3\"}", stateRevision(), "A", "3"));
  revisionOf(save("{\"w\":\"A4\"}", read, "A", "4"));
  EXPECT_EQ(readFile(config() / "data.json"), "{\"w\":\"A4\"}");

  // A's save from r0 is slow; B saves from r0, A from B's revision, then A's old save lands
  std::string r0 = stateRevision();
  std::string b = revisionOf(save("{\"w\":\"B\"}", r0, "B", "1"));
  revisionOf(save("{\"w\":\"A6 with B\"}", b, "A", "6"));
  tolvik::Outcome late = save("{\"w\":\"A5\"}", r0, "A", "5");
  ASSERT_EQ(late.kind, tolvik::Outcome::Kind::Failed);
  EXPECT_EQ(late.message, storage::staleCopyMessage);
  EXPECT_EQ(readFile(config() / "data.json"), "{\"w\":\"A6 with B\"}");
  // nor a newer-numbered save of A's from before B's revision: B's change is not in it
  EXPECT_EQ(save("{\"w\":\"A7\"}", r0, "A", "7").kind, tolvik::Outcome::Kind::Failed);
  EXPECT_EQ(readFile(config() / "data.json"), "{\"w\":\"A6 with B\"}");
}

TEST_F(DataRevisionTest, ASaveNamingNoRevisionIsMadeAsBeforeAndABadOneIsRefused) {
  std::string before = stateRevision();
  tolvik::Outcome plain = save("[1]", "");
  EXPECT_EQ(plain.kind, tolvik::Outcome::Kind::None);  // answered {"ok":true} as ever
  EXPECT_NE(stateRevision(), before);
  for (std::string bad : {"x", "12x", "-", "99999999999999999999999"}) {
    for (tolvik::Outcome refused : {save("[2]", bad), save("[2]", stateRevision(), "A", bad)}) {
      ASSERT_EQ(refused.kind, tolvik::Outcome::Kind::Failed) << bad;
      EXPECT_EQ(refused.message, tolvik::badInputMessage);
    }
  }
  EXPECT_EQ(readFile(config() / "data.json"), "[1]");
}

TEST_F(DataRevisionTest, ADamagedFileIsKeptAsideOnceBeforeTheFirstSave) {
  fs::create_directories(config());
  writeFile(config() / "data.json", "{\"people\": [ damaged");
  std::string today = tolvik::todayKey();
  fs::path aside = config() / ("data-damaged-" + today + ".json");
  // a file already there of that name is not overwritten
  writeFile(aside, "older");
  revisionOf(save("{\"new\":1}", stateRevision()));
  EXPECT_EQ(readFile(aside), "older");
  EXPECT_EQ(readFile(config() / ("data-damaged-" + today + " (2).json")), "{\"people\": [ damaged");
  EXPECT_EQ(readFile(config() / "data.json"), "{\"new\":1}");
  // the kept file is no daily backup
  for (const storage::BackupEntry& entry : storage::listBackups()) EXPECT_EQ(entry.day, today);
  revisionOf(save("{\"new\":2}", stateRevision()));
  EXPECT_FALSE(fs::exists(config() / ("data-damaged-" + today + " (3).json")));
  // damaged again behind the program's back: kept aside again
  writeFile(config() / "data.json", "{bad");
  revisionOf(save("{\"new\":3}", stateRevision()));
  EXPECT_EQ(readFile(config() / ("data-damaged-" + today + " (3).json")), "{bad");
}

TEST_F(DataRevisionTest, FailedSavesOverADamagedFileKeepOneCopyOfIt) {
  fs::create_directories(config());
  writeFile(config() / "data.json", "{damaged");
  const std::string today = tolvik::todayKey();
  for (int i = 0; i < 3; ++i) {
    platform::failNext(platform::FailurePoint::flush);
    EXPECT_EQ(save("{\"new\":1}", stateRevision()).kind, tolvik::Outcome::Kind::Failed);
  }
  EXPECT_EQ(readFile(config() / ("data-damaged-" + today + ".json")), "{damaged");
  revisionOf(save("{\"new\":2}", stateRevision()));
  EXPECT_FALSE(fs::exists(config() / ("data-damaged-" + today + " (2).json")));
  EXPECT_EQ(readFile(config() / "data.json"), "{\"new\":2}");
}

}  // namespace
}  // namespace storage_test
