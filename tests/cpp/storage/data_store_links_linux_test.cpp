// The data document where links stand in the configuration folder (links are a Linux matter here).
#include <gtest/gtest.h>

#include "storage/data_store.h"
#include "storage/data_store_fixture.h"

namespace storage_test {
namespace {

TEST_F(DataStoreTest, TrimmingDeletesLinksAndEmptyFoldersButNothingBeyondThem) {
  seedFortyBackups();
  fs::path elsewhere = root / "elsewhere";
  writeFile(elsewhere / "precious", "x");
  fs::create_directory_symlink(elsewhere, backups() / "data-0001");  // a link to a folder
  fs::create_directories(backups() / "data-0000");                   // an empty folder
  // The folder holds 42 entries before the save and 43 with the new day. Keeping 40 removes the
  // first three by name: data-0000, data-0001 and the backup of 2026-01-01.
  ASSERT_FALSE(storage::saveData("{}", "2026-02-10"));
  // symlink_status looks at the link itself, so a link left behind with its target gone would
  // still be noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(backups() / "data-0001")));
  EXPECT_FALSE(fs::exists(backups() / "data-0000"));
  EXPECT_EQ(readFile(elsewhere / "precious"), "x");
  EXPECT_FALSE(fs::exists(backup("2026-01-01")));
  EXPECT_TRUE(fs::exists(backup("2026-01-02")));
  EXPECT_EQ(backupFolder().size(), 40u);
}

TEST_F(DataStoreTest, LinkedDataDocumentStaysALinkAndLinksAtTemporaryNamesAreNotFollowed) {
  fs::path sync = root / "sync";
  writeFile(sync / "data.json", "old");
  writeFile(root / "victim", "the victim's");
  fs::create_directories(backups());
  fs::create_symlink(sync / "data.json", config() / "data.json");
  // Links stand at temporary names beside the real document and beside the backup; a save that
  // wrote through either would change victim.
  fs::create_symlink(root / "victim", sync / "data.json.tmp");
  fs::create_symlink(root / "victim", backup("2026-08-01").string() + ".tmp");

  ASSERT_FALSE(storage::saveData("[1]", "2026-08-01"));
  // Renaming the new text over the link would make it a regular file and leave sync's copy at
  // "old".
  EXPECT_TRUE(fs::is_symlink(config() / "data.json"));
  EXPECT_EQ(readFile(sync / "data.json"), "[1]");
  EXPECT_EQ(fs::symlink_status(backup("2026-08-01")).type(), fs::file_type::regular);
  EXPECT_EQ(readFile(backup("2026-08-01")), "[1]");
  EXPECT_EQ(readFile(root / "victim"), "the victim's");
  EXPECT_EQ(storage::dataFileText(), "[1]");
}

}  // namespace
}  // namespace storage_test
