#pragma once
// The data document ("data.json") with its daily backups, and the window's draft ("draft.json").
// Every stored value is kept byte for byte as the window sent it; the server never looks inside.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "json/json.h"
#include "storage/folders.h"

namespace storage {

inline constexpr std::string_view notFoundMessage = "לא נמצא";

// Backups kept in the backup folder: the newest by name.
inline constexpr std::size_t backupsKept = 40;

// Saves the data document under dataLock: "data.json" through the safe writer, then, when the
// backup of `today` does not exist yet, that backup (a failure there is not reported, so the next
// save of the day tries again) and the trimming of old backups. Fails with saveFailedMessage when
// "data.json" can't be written; no backup is tried then.
tolvik::Status saveData(std::string_view document, std::string_view today);

// What /api/data made of a request body.
struct BodySave {
  bool readable = true;  // false when the body does not begin with a JSON value: nothing is stored
  tolvik::Status saved;  // saveData's outcome
};
// Saves the body's first JSON value (white space around it left out) as saveData does. The body
// is checked while it is written: the temporary files of "data.json" and of the day's backup are
// written and flushed at the same time as the check runs, and put in place (the backup after
// "data.json") only once the check has found the value to be the whole body.
// A save's body taken while it arrives: each piece written to the temporary file of "data.json"
// (IncomingFile) and checked (json::FirstValueScan). The pieces come in order, each right after the
// one before in one buffer, the body's.
class IncomingData {
 public:
  void append(std::string_view piece);
  void abandon() {
    if (file_) file_->abandon();
  }

 private:
  friend BodySave saveDataBody(std::string_view, std::string_view, IncomingData*);
  std::optional<IncomingFile> file_;  // from the first piece, which finds the path on a worker
  json::FirstValueScan scan_;
  const char* begin_ = nullptr;  // the body's first byte
  std::size_t taken_ = 0;
};

// `incoming`, when given, holds the body as it was taken while it arrived (every byte of it): its
// check is finished rather than made again, and when the body is the value alone, the file written
// is flushed and put in place, with no second write; otherwise that file is abandoned and the value
// written as above.
BodySave saveDataBody(std::string_view body, std::string_view today, IncomingData* incoming = nullptr);

// Keeps the newest `backupsKept` entries whose names begin with "data-" (by name order); the rest
// are deleted. Called by saveData under dataLock.
void trimBackups();

// Saves the draft; a failure carries the platform's message.
tolvik::Status saveDraft(std::string_view value);

// The bytes of "data.json" / "draft.json" as stored (not checked), or nothing when the file is
// missing or unreadable.
std::optional<std::string> dataFileText();
std::optional<std::string> draftFileText();

struct BackupEntry {
  std::string day;
  std::int64_t size = 0;  // 0 when the size can't be had
};
// The daily backups ("data-" + day + ".json"), newest first; empty when the folder can't be listed.
std::vector<BackupEntry> listBackups();

// The stored JSON text of the backup of `day`; notFoundMessage when the day is not of the form
// YYYY-MM-DD (the disk is not touched then), or the file is missing or not valid JSON.
tolvik::Result<std::string> readBackup(std::string_view day);

}  // namespace storage
