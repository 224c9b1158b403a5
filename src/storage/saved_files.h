#pragma once
// Files saved into the output folder on the window's request: a backup file, a CSV table and a
// calendar file. Each gets a safe, free name of its own and is written straight to it.
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace storage {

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
