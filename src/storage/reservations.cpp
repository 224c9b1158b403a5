#include "storage/reservations.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "platform/paths.h"
#include "platform/durable_files.h"

namespace storage {
namespace {

std::mutex reservationsLock;     // guards reservations
std::set<std::string> reservations;  // reserved paths not yet written

// Removes the file at `path` when it is still the empty file that reserved it.
void removeIfEmpty(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path name = platform::pathFromUtf8(path);
  if (fs::symlink_status(name, error).type() != fs::file_type::regular) return;
  if (fs::file_size(name, error) == 0 && !error) (void)platform::removeFile(path);  // best effort
}

}  // namespace

void holdReservation(const std::string& path) {
  std::lock_guard guard(reservationsLock);
  reservations.insert(path);
}

void keepReservation(const std::string& path) {
  std::lock_guard guard(reservationsLock);
  reservations.erase(path);
}

void releaseReservation(const std::string& path) {
  std::lock_guard guard(reservationsLock);
  if (reservations.erase(path) > 0) removeIfEmpty(path);
}

void releaseAllReservations() {
  std::lock_guard guard(reservationsLock);
  for (const std::string& path : reservations) removeIfEmpty(path);
  reservations.clear();
}

}  // namespace storage
