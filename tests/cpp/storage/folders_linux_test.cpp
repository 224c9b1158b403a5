/*
 * Checks folder naming, name cleaning, free-name reservation and file replacement by calling the
 * storage functions and then looking at what is really on disk. A tolvik::Status is true when it
 * holds a failure, so ASSERT_FALSE around writeFileSafe demands success, while a tolvik::Result is
 * true on success and must be tested before it is dereferenced. Many tests put an obstacle at the
 * target or at its ".tmp" neighbour first, then prove that the old content survived. Some steps
 * need root: the tmpfs and browser-profile tests skip themselves without it, and the latter
 * changes user in forked children so that the test process keeps its own.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/side_task.h"
#include "storage/folders.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

using FoldersTest = StorageTest;

TEST_F(FoldersTest, FoldersComeFromTheUsersBaseLocations) {
  EXPECT_EQ(storage::configDir(), config().string());
  EXPECT_EQ(storage::dataPath(), (config() / "data.json").string());
  EXPECT_EQ(storage::backupDir(), (config() / "backups").string());
  EXPECT_EQ(storage::localDir(), (home / "data" / "VorlenTolvik").string());
  EXPECT_EQ(storage::documentsDir(), (home / "Documents").string());
  EXPECT_FALSE(fs::exists(config()));  // only writes create the configuration folder

  // outputDir() just names the folder and readyOutputDir() makes it, so the calls must stay in
  // this order: once the second has run, the check that Documents is missing could no longer pass.
  EXPECT_EQ(storage::outputDir(), output().string());
  EXPECT_FALSE(fs::exists(home / "Documents")) << "naming the output folder makes nothing";
  EXPECT_EQ(storage::readyOutputDir(), output().string());
  EXPECT_TRUE(fs::is_directory(output()));
  EXPECT_EQ(fs::status(output()).permissions(), fs::perms(0755));
  // Documents was missing too, so the parent that had to be made on the way gets the same mode as
  // the folder asked for.
  EXPECT_EQ(fs::status(home / "Documents").permissions(), fs::perms(0755));
}

TEST_F(FoldersTest, OutputFolderFollowsTheXdgDocumentsFolder) {
  // $HOME stands literally in the file; the expected path shows that it is expanded to the user's
  // home. Without this file, as in the test above, the folder lies under Documents.
  writeFile(home / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  EXPECT_EQ(storage::readyOutputDir(), (home / "Papers" / "Tolvik").string());
  EXPECT_TRUE(fs::is_directory(home / "Papers" / "Tolvik"));
}

struct NameCase {
  std::string requested, expected;
};

// Forbidden characters, control characters and whitespace all count as space, and a run of them
// becomes one: "a <>:  ?* b" gives "a b". Spaces go from the front, spaces and dots from the end,
// and if nothing is left the second argument is the name. Leading dots stay, so "../../etc/passwd"
// becomes the harmless-looking single name ".. .. etc passwd" with no separator in it.
TEST(SafeName, MakesOneSafeBaseName) {
  const std::string alef = "\xD7\x90";  // one Hebrew letter, two bytes
  std::string seventy, sixty;
  for (int i = 0; i < 70; ++i) seventy += alef;
  for (int i = 0; i < 60; ++i) sixty += alef;
  // Shows that trimming comes before the cut to 60 characters: the text ends in "b", so nothing is
  // trimmed, and the cut then leaves the 60th character, a space, at the end.
  std::string spaceAt60 = std::string(59, 'a') + " b";  // 61 characters, the 60th a space

  const std::vector<NameCase> cases = {
      {"רשימה לסופר", "רשימה לסופר"},
      {"", "Tolvik"},
      {"<>:\"/\\|?*", "Tolvik"},
      {" . . ..  ", "Tolvik"},
      {"a:b", "a b"},
      {"a/b", "a b"},
      {"a <>:  ?* b", "a b"},
      {"a\x01\x1f" "b", "a b"},
      {"a\tb\nc", "a b c"},
      {"a\xC2\xA0\xE2\x80\x83 b", "a b"},   // no-break space and em space collapse with the space
      {"\xE3\x80\x80x\xE3\x80\x80", "x"},   // ideographic spaces trimmed
      {"name. . .", "name"},
      {"  ..hidden", "..hidden"},
      {"../../etc/passwd", ".. .. etc passwd"},
      {"C:\\Windows\\x", "C Windows x"},
      {seventy, sixty},
      {spaceAt60, std::string(59, 'a') + " "},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(storage::safeName(c.requested, "Tolvik"), c.expected) << "requested: " << c.requested;
  }
  // The limit counts characters, not bytes: 70 letters of two bytes are cut to 60 letters, which
  // is 120 bytes. A cut by bytes could split a letter in half.
  EXPECT_EQ(storage::safeName(seventy, "Tolvik").size(), 120u);
}

// The plain name is tried first, then "(2)", "(3)" and so on, and the first gap wins: with
// "list.csv" and "list (3).csv" present the answer is "list (2).csv". A file with the same stem
// but another extension takes nothing away.
TEST_F(FoldersTest, FreePathTakesTheFirstFreeNameAndReservesIt) {
  struct Case {
    std::vector<std::string> present;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, "list.csv"},
      {{"list.csv"}, "list (2).csv"},
      {{"list.csv", "list (2).csv"}, "list (3).csv"},
      {{"list (2).csv"}, "list.csv"},
      {{"list.csv", "list (3).csv"}, "list (2).csv"},
      {{"list.txt", "list"}, "list.csv"},
  };
  int round = 0;
  for (const Case& c : cases) {
    // A folder per case, because a call leaves its reserved file behind and that would count as
    // taken in the next case.
    fs::path folder = root / ("case" + std::to_string(round++));
    fs::create_directories(folder);
    for (const std::string& name : c.present) writeFile(folder / name, "old");
    tolvik::Result<std::string> path = storage::freePath(folder.string(), "list", ".csv");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(*path, (folder / c.expected).string());
    EXPECT_TRUE(fs::is_regular_file(*path));  // reserved
    // The reservation is an empty file already standing at the returned name, which is what keeps
    // a later call from choosing it again.
    EXPECT_EQ(fs::file_size(*path), 0u);
    for (const std::string& name : c.present) EXPECT_EQ(readFile(folder / name), "old");
  }
}

// Looking for a free name and creating it must be one step. If they were separate, two of these
// threads could both see "same.ics" free and be given the same path.
TEST_F(FoldersTest, FreePathGivesConcurrentSavesDistinctFiles) {
  constexpr int savers = 16;
  std::vector<std::string> paths(savers);
  std::vector<std::thread> threads;
  for (int i = 0; i < savers; ++i) {
    // The index is captured by value because the loop variable changes while threads start. Each
    // thread writes its own slot of a vector that is already full size, so no lock is needed.
    threads.emplace_back([&, i] {
      tolvik::Result<std::string> path = storage::freePath(root.string(), "same", ".ics");
      if (path) paths[i] = *path;
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> distinct(paths.begin(), paths.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(savers));
  // Needed beside the count: a single failed call would leave one empty string, and 15 paths plus
  // that string are still 16 distinct values.
  EXPECT_EQ(distinct.count(""), 0u);
}

TEST_F(FoldersTest, FreePathFailsWithTheSaveMessageWhenTheFolderRefuses) {
  writeFile(root / "plain-file", "x");
  // The "folder" is a regular file, so no name in it can ever be created. The error must end the
  // search at once instead of being taken for a name in use.
  tolvik::Result<std::string> insideFile = storage::freePath((root / "plain-file").string(), "a", ".csv");
  ASSERT_FALSE(insideFile.ok());
  EXPECT_EQ(insideFile.failure().message, "השמירה לא הצליחה");

  // freePath does not make the folder it is given; a missing one is a failure, unlike the parents
  // of a writeFileSafe target.
  tolvik::Result<std::string> missing = storage::freePath((root / "no-such-folder").string(), "a", ".csv");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.failure().message, "השמירה לא הצליחה");
}

TEST_F(FoldersTest, FreePathIsBounded) {
  // Every name taken: the search ends with the save failure instead of running on.
  fs::path folder = root / "full";
  fs::create_directories(folder);
  writeFile(folder / "n.csv", "");
  // Together with the plain name these are 10001 taken names, the last being "n (10001).csv". A
  // search that went one number further would find "n (10002).csv" free and succeed, so this range
  // has to move with the search's limit.
  for (int i = 2; i <= 10001; ++i) writeFile(folder / ("n (" + std::to_string(i) + ").csv"), "");
  tolvik::Result<std::string> path = storage::freePath(folder.string(), "n", ".csv");
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.failure().message, "השמירה לא הצליחה");
}

TEST_F(FoldersTest, SafeWriteCreatesFoldersAndLeavesNoTemporaryFile) {
  // Neither "a" nor "b" exists yet, so the write has to make two levels of folders.
  fs::path target = root / "a" / "b" / "data.json";
  ASSERT_FALSE(storage::writeFileSafe(target.string(), "{\"x\": 1}"));
  EXPECT_EQ(readFile(target), "{\"x\": 1}");
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(root / "a" / "b").permissions(), fs::perms(0755));

  // The first write created the file; this one has to replace a file that is already there.
  ASSERT_FALSE(storage::writeFileSafe(target.string(), "second"));
  EXPECT_EQ(readFile(target), "second");
}

TEST_F(FoldersTest, FailedSafeWritesKeepTheOldFileWhole) {
  fs::path target = root / "keep" / "prefs.json";
  ASSERT_FALSE(storage::writeFileSafe(target.string(), "old"));

  // The temporary file's place is taken by a folder: the write can't begin.
  fs::create_directories(target.string() + ".tmp");
  tolvik::Status blocked = storage::writeFileSafe(target.string(), "new");
  ASSERT_TRUE(blocked);
  // The wording comes from the system and differs with the cause, so the test just asks that there
  // is some.
  EXPECT_FALSE(blocked->message.empty());
  EXPECT_EQ(readFile(target), "old");

  // A parent that is a regular file: no folder can be made.
  writeFile(root / "file", "x");
  tolvik::Status noFolder = storage::writeFileSafe((root / "file" / "data.json").string(), "new");
  ASSERT_TRUE(noFolder);
  EXPECT_FALSE(noFolder->message.empty());
  EXPECT_EQ(readFile(root / "file"), "x");
}

TEST_F(FoldersTest, FailedSafeWriteOnAReadOnlyFileSystemKeepsTheOldFile) {
  fs::path mounted = root / "ro";
  fs::create_directories(mounted);
  if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Declared after the mount succeeded, so it never unmounts something this test did not mount.
  // Being a destructor, it also runs when an ASSERT returns early, and MNT_DETACH lets go even if
  // a file there is still open.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mounted};
  // The old document has to be written before the remount, after which nothing can be created
  // here.
  writeFile(mounted / "data.json", "old document");
  // MS_REMOUNT changes the flags of the existing mount and keeps its files; a fresh mount would be
  // empty and hide the old document.
  ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);

  tolvik::Status failed = storage::writeFileSafe((mounted / "data.json").string(), "new document");
  ASSERT_TRUE(failed);
  // The system's text for the error is passed on here, not the general save message that freePath
  // gives.
  EXPECT_EQ(failed->message, "Read-only file system");
  EXPECT_EQ(readFile(mounted / "data.json"), "old document");
  EXPECT_FALSE(fs::exists(mounted / "data.json.tmp"));
}

// Files of ours that are open but no longer named (what a rename replaced).
int openUnnamedFilesUnder(const fs::path& folder) {
  int count = 0;
  // Linux shows each open descriptor as a link in this folder and adds " (deleted)" to its target
  // once the file has lost its name. A replaced file that is still held open is therefore visible
  // here and nowhere in its own folder.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    // The overload that reports through an error code is used because a descriptor may be closed
    // between the listing and the reading of its link; such an entry is skipped instead of
    // throwing.
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(folder.string()) && target.ends_with(" (deleted)")) ++count;
  }
  return count;
}

// Freeing a large file's blocks takes milliseconds, which a save need not wait for: the file a
// safe write replaces is let go beside it, on the worker pool, and never stays named.
TEST_F(FoldersTest, TheReplacedFileIsLetGoBesideTheWrite) {
  std::vector<std::function<void()>> handed;
  tolvik::setSideThreads([&](std::function<void()> task) { handed.push_back(std::move(task)); });
  const std::string path = (config() / "data.json").string();
  ASSERT_FALSE(storage::writeFileSafe(path, "old"));
  EXPECT_TRUE(handed.empty()) << "nothing was replaced";
  ASSERT_FALSE(storage::writeFileSafe(path, "new"));
  // Taken out before the checks, as the lambda refers to the local vector and must not stay
  // installed after it is gone. The last write below also relies on there being no pool.
  tolvik::setSideThreads(nullptr);
  EXPECT_EQ(readFile(path), "new");
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(openUnnamedFilesUnder(config()), 1) << "the old copy is held until the task lets it go";
  // Running the stored task closes the last descriptor, and with it the old file's space is freed.
  handed.front()();
  EXPECT_EQ(openUnnamedFilesUnder(config()), 0);
  // With no pool to take it, it is let go at once.
  ASSERT_FALSE(storage::writeFileSafe(path, "newer"));
  EXPECT_EQ(openUnnamedFilesUnder(config()), 0);
}

// Eight writers replace one target ten times each. No call may fail because another is busy with
// the same file, and the final file must be exactly one writer's text.
TEST_F(FoldersTest, ConcurrentSafeWritesToOneTargetLeaveOneWholeContent) {
  fs::path target = root / "draft.json";
  std::vector<std::string> contents;
  // Both letter and length differ, from 200000 times "a" to 207000 times "h", so a mixture of two
  // writes, or a long text with a shorter one written over its start, equals none of them.
  for (int i = 0; i < 8; ++i) contents.push_back(std::string(200000 + i * 1000, static_cast<char>('a' + i)));
  std::vector<std::thread> writers;
  // One counter per thread, so they need no lock; they are read after the joins.
  std::vector<int> failures(contents.size(), 0);
  for (size_t i = 0; i < contents.size(); ++i) {
    writers.emplace_back([&, i] {
      for (int round = 0; round < 10; ++round) {
        if (storage::writeFileSafe(target.string(), contents[i])) ++failures[i];
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(std::count(failures.begin(), failures.end(), 0), static_cast<long>(contents.size()));
  std::string stored = readFile(target);
  EXPECT_NE(std::find(contents.begin(), contents.end(), stored), contents.end());
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

using SafeWriterTest = StorageTest;

TEST_F(SafeWriterTest, NeverWritesThroughWhatStandsAtTheTemporaryName) {
  // A planted link (to another file, or dangling) and a leftover of an earlier write.
  struct Planted {
    std::string name;
    // Called before the write with the path of the temporary file, where something is to be put,
    // and with a file that must come through untouched.
    std::function<void(const fs::path& temporary, const fs::path& victim)> plant;
  };
  const std::vector<Planted> cases = {
      {"link to a file", [](const fs::path& t, const fs::path& v) { fs::create_symlink(v, t); }},
      {"dangling link", [](const fs::path& t, const fs::path& v) { fs::create_symlink(v.string() + ".new", t); }},
      {"leftover file", [](const fs::path& t, const fs::path&) { writeFile(t, "half a document"); }},
  };
  for (const std::string target : {"data.json", "prefs.json", "draft.json", "backups/data-2026-01-01.json"}) {
    for (const Planted& c : cases) {
      // Starts each case from nothing, so that the "new" found at the end can't come from the case
      // before.
      fs::remove_all(root / "w");
      fs::path path = root / "w" / target;
      fs::path victim = root / "victim.txt";
      writeFile(victim, "the victim's own text");
      fs::create_directories(path.parent_path());
      c.plant(path.string() + ".tmp", victim);

      ASSERT_FALSE(storage::writeFileSafe(path.string(), "new")) << target << ", " << c.name;
      EXPECT_EQ(readFile(victim), "the victim's own text") << target << ", " << c.name;
      // Opening a dangling link for creation would make the file it points to; its absence shows
      // that the link was not followed.
      EXPECT_FALSE(fs::exists(victim.string() + ".new")) << c.name;
      // symlink_status looks at the name itself. If the planted link had been renamed into place,
      // reading the path could still look right while it led to another file.
      EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular) << target << ", " << c.name;
      EXPECT_EQ(readFile(path), "new");
      // Asked through symlink_status because a plain exists() follows links and would report a
      // dangling one as gone.
      EXPECT_FALSE(fs::exists(fs::symlink_status(path.string() + ".tmp"))) << c.name;
    }
  }
}

TEST_F(SafeWriterTest, AnIncomingWriteIsOneAtATimeWritesThroughNoLinkAndIsPrivate) {
  fs::create_directories(config());
  const fs::path path = config() / "data.json", temporary = config() / "data.json.in.tmp";
  const fs::path victim = root / "victim.txt";
  writeFile(victim, "the victim's own text");
  writeFile(path, "old");
  fs::create_symlink(victim, temporary);  // planted where the pieces go
  {
    // Two incoming writes for one path, both alive at once. The first to append gets the path, and
    // the other's pieces are dropped without disturbing it.
    storage::IncomingFile incoming(path.string()), second(path.string());
    incoming.append("{\"a\":");
    second.append("{\"b\":2}");  // the path's one incoming write is taken
    EXPECT_FALSE(second.taking());
    incoming.append("1}");
    EXPECT_TRUE(incoming.taking());
    EXPECT_EQ(readFile(victim), "the victim's own text");
    // The planted link has been replaced by a file of our own, so the pieces went there and not to
    // the victim.
    EXPECT_EQ(fs::symlink_status(temporary).type(), fs::file_type::regular);
    // The half-received text is readable by its owner alone while it grows.
    EXPECT_EQ(fs::status(temporary).permissions(), fs::perms(0600));
    // Finishing takes two steps: finish() closes the incoming text and hands it over as a prepared
    // file, and finishFileSafe puts that in the target's place.
    tolvik::Result<storage::PreparedFile> prepared = incoming.finish();
    ASSERT_TRUE(prepared) << prepared.failure().message;
    ASSERT_FALSE(storage::finishFileSafe(*prepared));
  }
  // The two accepted pieces joined in order, with nothing of the second writer's between them.
  EXPECT_EQ(readFile(path), "{\"a\":1}");
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
  // Once it is done, the next one takes the path; one dropped unfinished leaves nothing.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);;) {
    // The path may be given back a little after the first write is done, so a new object tries
    // again until it is taken.
    storage::IncomingFile next(path.string());
    next.append("[");
    // When the five seconds are over the loop also ends here, and the check below then fails
    // instead of the test hanging.
    if (next.taking() || std::chrono::steady_clock::now() > until) {
      EXPECT_TRUE(next.taking());
      EXPECT_TRUE(fs::exists(temporary));
      break;
    }
  }
  // Leaving the loop destroyed the unfinished write, which removed its temporary file; the target
  // was never touched.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
  EXPECT_EQ(readFile(path), "{\"a\":1}");
}

TEST_F(SafeWriterTest, WritesThroughALinkedTargetAndKeepsTheLink) {
  // data.json and prefs.json kept in a synchronised folder, by absolute, relative and chained links.
  fs::path sync = root / "sync";
  fs::create_directories(sync);
  fs::create_directories(config());
  writeFile(sync / "data.json", "old");
  fs::create_symlink(sync / "data.json", config() / "data.json");
  // A relative link is resolved from the folder it stands in, not from the working directory:
  // three steps up from config() lead to root. Its target is missing, so the write must create it
  // there.
  fs::create_symlink("../../../sync/prefs.json", config() / "prefs.json");  // relative, not there yet
  // Two links in a row: draft.json leads to draft-link, and that leads to the file in the
  // synchronised folder.
  fs::create_symlink(config() / "draft-link", config() / "draft.json");
  fs::create_symlink(sync / "draft.json", config() / "draft-link");

  for (const std::string name : {"data.json", "prefs.json", "draft.json"}) {
    fs::path link = config() / name;
    ASSERT_FALSE(storage::writeFileSafe(link.string(), "new " + name)) << name;
    // Renaming the new file onto the link's own name would replace the link by a regular file and
    // leave the synchronised copy old.
    EXPECT_TRUE(fs::is_symlink(link)) << name;
    EXPECT_EQ(readFile(sync / name), "new " + name);
    EXPECT_FALSE(fs::exists(sync / (name + ".tmp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link.string() + ".tmp")));
  }
  EXPECT_TRUE(fs::is_symlink(config() / "draft-link"));

  // A loop of links can't be written through; the failure carries the system's message.
  fs::create_symlink(root / "loop-b", root / "loop-a");
  // The two links point at each other, so following them never reaches a file.
  fs::create_symlink(root / "loop-a", root / "loop-b");
  tolvik::Status loop = storage::writeFileSafe((root / "loop-a").string(), "x");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->message, "Too many levels of symbolic links");
}

TEST_F(SafeWriterTest, FallbackFolderUnderTheTemporaryFolderIsPrivateAndOurOwn) {
  fs::path fallback = root / "tmp" / "VorlenTolvik";  // TMPDIR is root / "tmp"
  ASSERT_FALSE(storage::writeFileSafe((fallback / "prefs.json").string(), "ours"));
  // Folders made elsewhere get 0755, but the temporary folder is shared between users, so this one
  // is closed to all but its owner.
  EXPECT_EQ(fs::symlink_status(fallback).permissions(), fs::perms(0700));
  EXPECT_EQ(readFile(fallback / "prefs.json"), "ours");
  // A second write finds the folder already there and accepts it, because it is the user's own and
  // private; a subfolder can be made in it as well.
  ASSERT_FALSE(storage::writeFileSafe((fallback / "backups" / "data-2026-01-01.json").string(), "[]"));

  // Made first by another user, open to others, or a link elsewhere: the save fails, nothing written.
  fs::path elsewhere = root / "elsewhere";
  fs::create_directories(elsewhere);
  struct Case {
    std::string name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"another user's", [&] {
         fs::create_directory(fallback);
         // The mode is the right one, so the owner is the sole reason for the refusal. Giving a
         // folder to another user needs root.
         fs::permissions(fallback, fs::perms(0700));
         ASSERT_EQ(::chown(fallback.c_str(), 54321, 54321), 0);
       }},
      {"writable by others", [&] {
         fs::create_directory(fallback);
         fs::permissions(fallback, fs::perms(0777));
       }},
      {"writable by the group", [&] {
         fs::create_directory(fallback);
         fs::permissions(fallback, fs::perms(0770));
       }},
      {"a link", [&] { fs::create_directory_symlink(elsewhere, fallback); }},
      {"a file", [&] { writeFile(fallback, ""); }},
  };
  for (const Case& c : cases) {
    // On a link this removes the link itself and not the folder it leads to.
    fs::remove_all(fallback);
    c.make();
    tolvik::Status refused = storage::writeFileSafe((fallback / "data.json").string(), "{}");
    ASSERT_TRUE(refused) << c.name;
    EXPECT_EQ(refused->message, "השמירה לא הצליחה") << c.name;
    EXPECT_FALSE(fs::exists(elsewhere / "data.json")) << c.name;
    // is_directory follows links, so in the link case this looks into "elsewhere". The plain file
    // case has no folder to look into.
    if (fs::is_directory(fallback)) {
      EXPECT_TRUE(fs::is_empty(fallback)) << c.name;
    }
  }
}

TEST_F(SafeWriterTest, FreePathReservesWithoutFollowingALink) {
  fs::path folder = root / "out";
  fs::create_directories(folder);
  writeFile(root / "victim.txt", "kept");
  // A link counts as a taken name, whether or not its target exists. A test that follows links
  // would call the dangling "list (2).csv" free and create "nowhere.csv" through it, so the first
  // free name here is "list (3).csv".
  fs::create_symlink(root / "victim.txt", folder / "list.csv");
  fs::create_symlink(root / "nowhere.csv", folder / "list (2).csv");  // dangling
  tolvik::Result<std::string> path = storage::freePath(folder.string(), "list", ".csv");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, (folder / "list (3).csv").string());
  EXPECT_EQ(readFile(root / "victim.txt"), "kept");
  EXPECT_FALSE(fs::exists(root / "nowhere.csv"));
}

// Unlike other control characters these vanish without leaving a space: "a" and "b" with four of
// them between give "ab". They go before spaces are collapsed, so "a", space, control, space, "b"
// gives "a b", and a name made of nothing else falls back to the second argument.
TEST(SafeName, DropsBidirectionalControls) {
  const std::vector<NameCase> cases = {
      {"\xE2\x80\xAEgpj.exe.csv", "gpj.exe.csv"},                              // U+202E
      {"a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD" "b", "ab"},         // U+202A to U+202D
      {"a\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9" "b", "ab"},         // U+2066 to U+2069
      {"\xE2\x80\x8E\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\xE2\x80\x8F", "שלום"},  // U+200E, U+200F
      {"a \xE2\x80\xAE b", "a b"},
      {"\xE2\x80\xAE", "Tolvik"},
      {"x\xE2\x80\x8D" "y\xE2\x81\xB0" "z\xE2\x81\xA5", "x\xE2\x80\x8D" "y\xE2\x81\xB0" "z\xE2\x81\xA5"},  // neighbours stay
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(storage::safeName(c.requested, "Tolvik"), c.expected) << "requested: " << c.requested;
  }
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

TEST_F(SafeWriterTest, BrowserProfilesUnderTheTemporaryFolderAreInOurPrivateFolderOrNowhere) {
  // Only a user without a home has no base for the local data: a child becomes one.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user without a password entry";
  // Looks upwards for a user id without a password entry, so that with HOME unset there is no home
  // to be found either.
  uid_t homeless = 54321;
  while (::getpwuid(homeless) != nullptr) ++homeless;
  // A temporary folder shared by all users, as /tmp is, and reachable by them.
  char sharedName[] = "/tmp/tolvik-shared-XXXXXX";
  ASSERT_NE(::mkdtemp(sharedName), nullptr);
  fs::path shared = sharedName;
  // This folder lies outside the fixture's own, so it needs its own removal.
  struct Remove {
    fs::path at;
    ~Remove() { fs::remove_all(at); }
  } remove{shared};
  // mkdtemp makes the folder private to root; the other users could not enter it. The leading 1 is
  // the sticky bit, which lets users create here but not remove each other's files.
  fs::permissions(shared, fs::perms(01777));
  ::setenv("TMPDIR", shared.c_str(), 1);
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  fs::path fallback = shared / "VorlenTolvik";

  // 0: its own private folder; 1: the folder another user made first.
  auto profilesAs = [&](uid_t user) {
    // Giving up root with setuid can't be undone, so it happens in a child.
    pid_t child = ::fork();
    if (child == 0) {
      // The child leaves through _exit so that no destructor runs in it; Remove would otherwise
      // delete the shared folder under the parent. Code 9 means the user could not be changed, and
      // 2 means any answer that is neither both expected folders nor both empty.
      if (::setuid(user) != 0) ::_exit(9);
      std::string window = storage::windowProfileDir(), print = storage::printProfileDir();
      if (window == (fallback / "window").string() && print == (fallback / "print").string()) ::_exit(0);
      ::_exit(window.empty() && print.empty() ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and gives -1, which matches neither expected
    // result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The order matters: the first user creates the fallback folder, and the second then finds it
  // owned by someone else and gets empty paths for both profiles.
  EXPECT_EQ(profilesAs(homeless), 0);
  EXPECT_EQ(fs::symlink_status(fallback).permissions(), fs::perms(0700));
  EXPECT_EQ(profilesAs(homeless + 1), 1);  // made by the first, so not this user's own
}

}  // namespace
}  // namespace storage_test
