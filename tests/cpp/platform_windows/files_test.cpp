// Files on Windows: Hebrew names with spaces through every path the storage takes, exclusive
// creation, and the replace that waits out a program holding the target open.
#include <chrono>
#include <thread>

#include "platform/durable_files.h"
#include "platform_windows/windows_fixture.h"
#include "storage/folders.h"
#include "storage/reservations.h"

namespace windows_test {
namespace {

using namespace std::chrono_literals;

class WindowsFiles : public WindowsTest {};

TEST_F(WindowsFiles, HebrewNamesWithSpacesReachTheSystemAsThemselves) {
  const std::string folder = under("תיקייה עם רווחים");
  const std::string target = folder + "\\נתונים שלי.json";
  ASSERT_FALSE(storage::writeFileSafe(target, "{\"a\":1}"));
  EXPECT_EQ(readWide(wide(target)), "{\"a\":1}");
  EXPECT_FALSE(existsWide(wide(target + ".tmp")));
  EXPECT_EQ(storage::readFile(target).value_or("<none>"), "{\"a\":1}");
  // Written again over the first: the replace, not only the creation.
  ASSERT_FALSE(storage::writeFileSafe(target, "{\"a\":2}"));
  EXPECT_EQ(readWide(wide(target)), "{\"a\":2}");

  // A saved file's name, plain and then numbered, in the same folder.
  auto first = storage::freePath(folder, "גיבוי ראשי", ".tolvik");
  ASSERT_TRUE(first);
  storage::keepReservation(*first);
  auto second = storage::freePath(folder, "גיבוי ראשי", ".tolvik");
  ASSERT_TRUE(second);
  storage::keepReservation(*second);
  EXPECT_EQ(*first, folder + "\\גיבוי ראשי.tolvik");
  EXPECT_EQ(*second, folder + "\\גיבוי ראשי (2).tolvik");
  EXPECT_TRUE(existsWide(wide(*first)));
  EXPECT_TRUE(existsWide(wide(*second)));
  ASSERT_FALSE(storage::writeWholeFile(*second, {"שלום", " עולם"}));
  EXPECT_EQ(readWide(wide(*second)), "שלום עולם");
}

TEST_F(WindowsFiles, ConfigurationFolderUnderAHebrewProfileIsCreatedFromTheDriveRoot) {
  // An absolute path with its drive ("C:\...", "Z:\..."): every missing folder on the way is made.
  const std::string appData = under("פרופיל משתמש\\AppData\\Roaming");
  setEnv("APPDATA", appData);
  ASSERT_FALSE(storage::writeFileSafe(storage::dataPath(), "{}"));
  EXPECT_EQ(storage::dataPath(), appData + "\\VorlenTolvik\\data.json");
  EXPECT_EQ(readWide(wide(appData + "\\VorlenTolvik\\data.json")), "{}");
}

TEST_F(WindowsFiles, WithoutAppDataTheTemporaryStandInIsMadePrivateAndUsed) {
  setEnv("TMP", under("זמני"));
  setEnv("TEMP", under("זמני"));
  ASSERT_TRUE(::CreateDirectoryW(underWide("זמני").c_str(), nullptr));
  setEnv("APPDATA", std::nullopt);
  EXPECT_EQ(storage::dataPath(), under("זמני\\VorlenTolvik\\data.json"));
  ASSERT_FALSE(storage::writeFileSafe(storage::dataPath(), "{}"));  // made private
  ASSERT_FALSE(storage::writeFileSafe(storage::dataPath(), "{\"b\":1}"));  // found ours
  EXPECT_EQ(readWide(underWide("זמני\\VorlenTolvik\\data.json")), "{\"b\":1}");
  // Something else at the folder's name is refused.
  fs::remove_all(root / platform::pathFromUtf8("זמני") / "VorlenTolvik");
  writeWide(underWide("זמני\\VorlenTolvik"), "not a folder");
  EXPECT_TRUE(storage::writeFileSafe(storage::dataPath(), "{}"));
}

TEST_F(WindowsFiles, NewFilesNeverReplaceWhatStandsThere) {
  const std::string taken = under("קיים.txt");
  writeWide(wide(taken), "old");
  EXPECT_TRUE(platform::writeNewFile(taken, "new", platform::Flush::no));
  EXPECT_EQ(readWide(wide(taken)), "old");
  ASSERT_TRUE(::CreateDirectoryW(underWide("תיקייה").c_str(), nullptr));
  EXPECT_TRUE(platform::writeNewFile(under("תיקייה"), "new", platform::Flush::toDisk));
  EXPECT_FALSE(platform::writeNewFile(under("חדש.txt"), "new", platform::Flush::toDisk));
  EXPECT_EQ(readWide(underWide("חדש.txt")), "new");

  // The reservation of a saved file's name skips the file that exists and leaves it whole.
  auto path = storage::freePath(rootText, "קיים", ".txt");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, under("קיים (2).txt"));
  EXPECT_EQ(readWide(wide(taken)), "old");
  storage::releaseReservation(*path);
}

TEST_F(WindowsFiles, RemoveTakesFilesAndLeavesFolders) {
  writeWide(underWide("קובץ"), "x");
  EXPECT_FALSE(platform::removeFile(under("קובץ")));
  EXPECT_FALSE(existsWide(underWide("קובץ")));
  EXPECT_FALSE(platform::removeFile(under("קובץ")));  // nothing there: done
  ASSERT_TRUE(::CreateDirectoryW(underWide("תיקייה").c_str(), nullptr));
  EXPECT_TRUE(platform::removeFile(under("תיקייה")));
  EXPECT_TRUE(existsWide(underWide("תיקייה")));
  EXPECT_FALSE(platform::syncFolder(under("תיקייה")));
  EXPECT_TRUE(platform::syncFolder(under("אין כזו")));
}

// Opens `path` the way a virus scanner or indexer may: reading, with no FILE_SHARE_DELETE, so the
// file can't be replaced while it is open.
HANDLE holdOpen(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

TEST_F(WindowsFiles, ReplaceWaitsForAHolderToLetGoThenSucceeds) {
  const std::string target = under("נתונים.json");
  writeWide(wide(target), "old");
  ASSERT_FALSE(platform::writeNewFile(target + ".tmp", "new", platform::Flush::toDisk));
  HANDLE holder = holdOpen(wide(target));
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::thread letGo([holder] {
    std::this_thread::sleep_for(600ms);
    ::CloseHandle(holder);
  });
  const auto started = std::chrono::steady_clock::now();
  tolvik::Status replaced = platform::renameOver(target + ".tmp", target);
  const auto took = std::chrono::steady_clock::now() - started;
  letGo.join();
  EXPECT_FALSE(replaced) << replaced->message;
  EXPECT_GE(took, 500ms);  // it waited for the holder rather than failing at once
  EXPECT_EQ(readWide(wide(target)), "new");
  EXPECT_FALSE(existsWide(wide(target + ".tmp")));
}

TEST_F(WindowsFiles, ReplaceGivesUpAfterAboutTwoSecondsWithTheSystemsMessage) {
  const std::string target = under("נתונים.json");
  writeWide(wide(target), "old");
  ASSERT_FALSE(platform::writeNewFile(target + ".tmp", "new", platform::Flush::toDisk));
  HANDLE holder = holdOpen(wide(target));
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const auto started = std::chrono::steady_clock::now();
  tolvik::Status replaced = platform::renameOver(target + ".tmp", target);
  const auto took = std::chrono::steady_clock::now() - started;
  ::CloseHandle(holder);
  ASSERT_TRUE(replaced);
  EXPECT_FALSE(replaced->message.empty());
  EXPECT_EQ(replaced->message.find("system error"), std::string::npos) << replaced->message;
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 4s);
  EXPECT_EQ(readWide(wide(target)), "old");
  EXPECT_TRUE(existsWide(wide(target + ".tmp")));  // the new content waits for the next save
}

}  // namespace
}  // namespace windows_test
