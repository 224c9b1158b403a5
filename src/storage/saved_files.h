#pragma once
// Files saved into the output folder on the window's request: a backup file, a CSV table, a
// calendar file, and the exports made elsewhere (Word, PDF). Each gets a safe, free name of its own,
// reserved before its content is made, and is written straight to it.
#include <functional>
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace storage {

// Writes a saved file's content into the reserved `path`.
using FileWriter = std::function<tolvik::Status(const std::string& path)>;

// A new file in the output folder (made when missing): a free name for `requestedName` (through
// safeName, appTitle the fallback) with `ext`, reserved, then filled by `write`. Gives the file's
// full path, or the failure of the reservation (saveFailedMessage) or of `write`; then, and when
// `write` throws, the reserved name is let go and no empty file stays.
tolvik::Result<std::string> saveNewFile(std::string_view requestedName, std::string_view ext, const FileWriter& write);

inline constexpr std::string_view unsupportedTypeMessage = "סוג קובץ לא נתמך";

// Longest text accepted for a calendar file.
inline constexpr std::size_t textFileLimit = 4 * 1024 * 1024;

// Each gives the full path of the file written, or saveFailedMessage (the calendar file also
// unsupportedTypeMessage, before anything is created). `requestedName` goes through safeName with
// appTitle as the fallback.
// The data document's text as sent, with backupExt.
tolvik::Result<std::string> saveBackupFile(std::string_view requestedName, std::string_view dataText);
// The UTF-8 byte-order mark followed by `text`, with ".csv".
tolvik::Result<std::string> saveCsvFile(std::string_view requestedName, std::string_view text);
// `text` unchanged; `ext` must be exactly ".ics" and `text` at most textFileLimit bytes.
tolvik::Result<std::string> saveTextFile(std::string_view requestedName, std::string_view ext, std::string_view text);

}  // namespace storage
