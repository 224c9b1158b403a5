// The parts of the durable files that are the same on every system, made of each system's NewFile.
#include "platform/durable_files.h"

namespace platform {

tolvik::Status writeNewFile(const std::string& path, std::string_view content, Flush flush) {
  tolvik::Result<NewFile> file = NewFile::create(path);
  if (!file) return file.failure();
  if (tolvik::Status failed = file->append(content)) return failed;
  return file->close(flush);
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    drop();
    handle_ = std::exchange(other.handle_, closed);
    appended_ = other.appended_;
    flushStarted_ = other.flushStarted_;
  }
  return *this;
}

NewFile::~NewFile() { drop(); }

}  // namespace platform
