#include "storage/saved_files.h"

#include <initializer_list>

#include "common/identity.h"
#include "storage/folders.h"
#include "storage/reservations.h"

namespace storage {
namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

// Reserves a free name in the output folder and writes the parts into it.
tolvik::Result<std::string> saveNew(std::string_view requestedName, std::string_view ext,
                                    std::initializer_list<std::string_view> parts) {
  tolvik::Result<std::string> path = freePath(readyOutputDir(), safeName(requestedName, tolvik::appTitle), ext);
  if (!path) return path;
  if (writeWholeFile(*path, parts)) {
    releaseReservation(*path);
    return tolvik::Failure{std::string(saveFailedMessage)};
  }
  keepReservation(*path);
  return path;
}

}  // namespace

tolvik::Result<std::string> saveBackupFile(std::string_view requestedName, std::string_view dataText) {
  return saveNew(requestedName, tolvik::backupExt, {dataText});
}

tolvik::Result<std::string> saveCsvFile(std::string_view requestedName, std::string_view text) {
  return saveNew(requestedName, ".csv", {utf8Mark, text});
}

tolvik::Result<std::string> saveTextFile(std::string_view requestedName, std::string_view ext, std::string_view text) {
  if (ext != ".ics" || text.size() > textFileLimit) return tolvik::Failure{std::string(unsupportedTypeMessage)};
  return saveNew(requestedName, ext, {text});
}

}  // namespace storage
