// A new file in the output folder: its name reserved before its content is made, and no file left
// behind by a content that fails or throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/reservations.h"
#include "storage/saved_files.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

using SavedFilesTest = StorageTest;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SavedFilesTest, ANewFileIsReservedBeforeItsContentAndNeverLeftEmpty) {
  std::string given;
  tolvik::Result<std::string> saved = storage::saveNewFile("list: a/b", ".docx", [&](const std::string& path) {
    given = path;
    EXPECT_TRUE(fs::exists(path)) << "reserved before it is written";
    return storage::writeWholeFile(path, {"con", "tent"});
  });
  ASSERT_TRUE(saved.ok()) << saved.failure().message;
  EXPECT_EQ(*saved, given);
  EXPECT_EQ(namesIn(output()), std::vector<std::string>{"list a b.docx"});
  EXPECT_EQ(readFile(*saved), "content");

  // A content that fails gives its own message; one that throws lets the exception through. Neither
  // leaves its reserved name behind.
  tolvik::Result<std::string> failed =
      storage::saveNewFile("x", ".pdf", [](const std::string&) -> tolvik::Status { return tolvik::Failure{"own"}; });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().message, "own");
  EXPECT_THROW((void)storage::saveNewFile("y", ".pdf", [](const std::string&) -> tolvik::Status {
                 throw std::runtime_error("thrown");
               }),
               std::runtime_error);
  EXPECT_EQ(namesIn(output()), std::vector<std::string>{"list a b.docx"});

  // The kept file is no reservation: an orderly end leaves it.
  storage::releaseAllReservations();
  EXPECT_EQ(readFile(*saved), "content");
}

TEST_F(SavedFilesTest, AnOutputFolderThatCannotBeMadeFailsBeforeTheContentIsMade) {
  writeFile(home / "Documents", "a file where the Documents folder should be");
  bool made = false;
  tolvik::Result<std::string> saved = storage::saveNewFile("x", ".csv", [&](const std::string&) -> tolvik::Status {
    made = true;
    return std::nullopt;
  });
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.failure().message, storage::saveFailedMessage);
  EXPECT_FALSE(made);
}

}  // namespace
}  // namespace storage_test
