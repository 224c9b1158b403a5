#pragma once
// The program's folders, the safe writer, and the naming of files saved on request.
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace storage {

std::string configDir();     // user configuration folder / appID
std::string dataPath();      // configDir / "data.json"
std::string backupDir();     // configDir / "backups"
std::string localDir();      // user local application-data folder / appID
std::string documentsDir();  // the user's Documents folder
std::string outputDir();     // documentsDir / docsFolderName, created (0755) on every call

// Writes `content` to `path` through a temporary file that is flushed to disk and renamed over
// the target; the folder is flushed after the rename. Writes to one target never overlap.
// A failure carries the platform's message and leaves the old file whole.
tolvik::Status writeFileSafe(const std::string& path, std::string_view content);

// A base name for a requested file name: unsafe characters become spaces, trimmed, at most 60
// characters; `fallback` when nothing is left.
std::string safeName(std::string_view requested, std::string_view fallback);

// Chooses the first free name "<base><ext>", "<base> (2)<ext>", ... in `folder` and reserves it by
// creating the empty file exclusively; fails with "השמירה לא הצליחה" when none can be had.
tolvik::Result<std::string> freePath(const std::string& folder, std::string_view base, std::string_view ext);

}  // namespace storage
