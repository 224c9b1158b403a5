#pragma once
// The program's folders, the safe writer, and the naming of files saved on request.
#include <initializer_list>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

#include "common/outcome.h"
#include "platform/durable_files.h"

namespace storage {

// The message of every save that could not be made.
inline constexpr std::string_view saveFailedMessage = "השמירה לא הצליחה";

// A base location the system cannot name is replaced by the temporary folder; the Documents folder
// by the home folder's "Documents". None of these fails or creates anything, except readyOutputDir
// and the browser profiles below.
std::string configDir();     // user configuration folder / appID
std::string dataPath();      // configDir / "data.json"
std::string backupDir();     // configDir / "backups"
std::string localDir();      // user local application-data folder / appID
// The user's runtime folder / appID (Windows: localDir), else configDir: what lasts while a copy runs.
std::string runDir();
// The browser profiles, localDir / "window" (application windows) and localDir / "print" (PDF
// making). When localDir is the stand-in under the temporary folder, that folder is made private
// first, and the result is empty (the browser's own profile) when it is not ours.
std::string windowProfileDir();
// localDir, created and made private (on Linux 0700): it holds the browser profiles and the logo
// kept for the notification service.
std::string readyLocalDir();
std::string printProfileDir();
std::string documentsDir();  // the user's Documents folder
std::string outputDir();     // documentsDir / docsFolderName
// outputDir, created (0755) with its missing parents first: only when a file is saved there or the
// user asks to open it, so that Documents gets no empty folder of ours. A failure to create it is
// ignored (the write that follows then fails).
std::string readyOutputDir();

// Writes `content` to `path` through "<path>.tmp", which is made new (whatever stood at that name,
// a leftover or a link, is removed, never followed), flushed to disk and renamed over the target;
// the folder is flushed after the rename, and missing folders are created (0755). A target that is
// a link is written where it leads, the same way beside that file, and stays a link. Under the
// temporary folder, Tolvik's own folder (the stand-in for a missing base location) is made private
// (0700) and used only when it is ours and no one else can write to it; otherwise the write fails
// with saveFailedMessage. Writes to one target never overlap (one lock per target). Any other
// failure carries the platform's message and leaves the old file whole. A path in the program's
// folders (configDir, localDir, runDir) is its owner's alone: on Linux the file is 0600 and the
// folders down to it 0700 whatever the umask, and what an earlier version left open in such a
// folder is narrowed at its first save.
tolvik::Status writeFileSafe(const std::string& path, std::string_view content);

// writeFileSafe in two steps, so that several files can be written at once and put in place in an
// order of the caller's: prepareFileSafe writes and flushes the temporary file and holds the
// target's lock; then finishFileSafe renames it over the target and flushes the folder, or
// abandonFileSafe removes it. Either releases the lock, on whichever thread it runs.
// The lock of one target: taken by one thread and given back by another where a prepared file is
// finished on another thread than it was written on, which a mutex does not allow.
class TargetLock {
 public:
  void lock() { free_.acquire(); }
  void unlock() { free_.release(); }

 private:
  std::binary_semaphore free_{1};
};
struct PreparedFile {
  std::string target;     // where the content goes (a link's destination)
  std::string temporary;  // target + ".tmp", written and flushed
  std::string folder;     // the target's folder
  std::unique_lock<TargetLock> targetLock;
};
tolvik::Result<PreparedFile> prepareFileSafe(const std::string& path, std::string_view content);
tolvik::Status finishFileSafe(PreparedFile& prepared);
void abandonFileSafe(PreparedFile& prepared);

// A safe write whose content comes piece by piece (a request body while it arrives): the pieces go
// into "<target>.in.tmp" beside the target (a link's destination), made new as prepareFileSafe
// makes its temporary file; finish flushes it and gives it as a prepared file, for finishFileSafe or
// abandonFileSafe. One such write per path at a time: another one finds the name taken and takes
// nothing (taking() false), and its caller writes as before. A failure stops the writing and
// removes the file, and so does abandon, on the caller's thread; an object that ends with its file
// neither handed on nor removed has it removed on the worker pool (side_task.h). Each piece is set
// going to the disk as soon as it is written (NewFile::startFlush), so finish waits for little.
class IncomingFile {
 public:
  explicit IncomingFile(std::string path);
  ~IncomingFile();
  IncomingFile(const IncomingFile&) = delete;
  IncomingFile& operator=(const IncomingFile&) = delete;

  // The first piece makes the file. On a worker.
  void append(std::string_view piece);
  // True while the pieces go in (none yet counts), or when a failure was met on the way.
  bool taking() const { return !refused_; }
  // The file flushed, with the target's lock held, or the failure met.
  tolvik::Result<PreparedFile> finish();
  void abandon();

 private:
  std::string path_;
  std::optional<PreparedFile> prepared_;
  std::optional<platform::NewFile> file_;
  tolvik::Status failed_;
  bool claimed_ = false;   // this object holds the path's one incoming write
  bool refused_ = false;   // another one held it
  bool handedOn_ = false;  // finish gave the prepared file away
};

// The folder of `path` fit to be read or written: under the temporary folder, Tolvik's own folder
// (made private, 0700, when missing) must be ours and closed to others; saveFailedMessage when it
// is not. Elsewhere nothing is checked.
tolvik::Status checkFolderFor(const std::string& path);

// The whole content of a file, or nothing when it can't be read.
std::optional<std::string> readFile(const std::string& path);
// The same appended to `out`, whose spare room is kept after it; false (and `out` as it was) when
// the file can't be read.
bool appendFile(const std::string& path, std::string& out);

// Writes `parts` one after another into the file `path`, created or truncated (a name freePath
// reserved, say); fails with saveFailedMessage.
tolvik::Status writeWholeFile(const std::string& path, std::initializer_list<std::string_view> parts);

// A base name for a requested file name: runs of characters unsafe in file names become one space,
// white space is trimmed and collapsed, trailing dots and spaces go, at most 60 characters (code
// points) remain; `fallback` when nothing is left. No path separator survives, and no bidirectional
// control (which could make the name show as another).
std::string safeName(std::string_view requested, std::string_view fallback);

// Chooses the first free name "<base><ext>", "<base> (2)<ext>", ... in `folder` and reserves it by
// creating the empty file exclusively, never through a link (permission 0644; 0600 in the program's
// folders, as a damaged copy of data.json), so two saves at once
// never get one path. The reservation is held until the caller keeps or releases it
// (storage/reservations.h). Fails with saveFailedMessage when the folder can't be written or no
// name is free within the bound.
tolvik::Result<std::string> freePath(const std::string& folder, std::string_view base, std::string_view ext);

}  // namespace storage
