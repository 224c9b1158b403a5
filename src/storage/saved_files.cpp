/*
 * Saves content under a new name in the output folder, by reserving the name, writing, then
 * settling the reservation. The save functions for each type end in saveNewFile, which settles it
 * on every path out: kept after success, released after a failure or an exception.
 */
#include "storage/saved_files.h"

#include <initializer_list>

#include "common/identity.h"
#include "storage/folders.h"
#include "storage/reservations.h"

namespace storage {
namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

// A new file holding the parts one after another.
tolvik::Result<std::string> saveNew(std::string_view requestedName, std::string_view ext,
                                    std::initializer_list<std::string_view> parts) {
  // Capturing `parts` copies only a view of the caller's array, which is enough because
  // saveNewFile runs the writer before it returns; a writer kept for later would read a dead
  // array.
  return saveNewFile(requestedName, ext, [parts](const std::string& path) { return writeWholeFile(path, parts); });
}

}  // namespace

tolvik::Result<std::string> saveNewFile(std::string_view requestedName, std::string_view ext, const FileWriter& write) {
  tolvik::Result<std::string> path = freePath(readyOutputDir(), safeName(requestedName, tolvik::appTitle), ext);
  if (!path) return path;
  // A Status that tests true holds a failure.
  tolvik::Status failed;
  try {
    failed = write(*path);
  } catch (...) {
    releaseReservation(*path);
    throw;
  }
  if (failed) {
    releaseReservation(*path);  // leaves no empty reserved file behind
    return *failed;
  }
  keepReservation(*path);
  return path;
}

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
