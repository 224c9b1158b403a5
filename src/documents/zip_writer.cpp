#include "documents/zip_writer.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace documents {
namespace {

// minizip writes through these callbacks into one growing buffer; it seeks back to fill in each
// entry's sizes and checksum, so writes may land inside what is already there.
struct MemoryFile {
  std::string bytes;
  std::size_t pos = 0;
};

voidpf memOpen(voidpf opaque, const void*, int) { return opaque; }

uLong memRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  std::size_t n = std::min<std::size_t>(size, f->bytes.size() - std::min(f->pos, f->bytes.size()));
  std::memcpy(buf, f->bytes.data() + f->pos, n);
  f->pos += n;
  return static_cast<uLong>(n);
}

uLong memWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  if (f->pos + size > f->bytes.size()) f->bytes.resize(f->pos + size);
  std::memcpy(f->bytes.data() + f->pos, buf, size);
  f->pos += size;
  return size;
}

ZPOS64_T memTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->pos; }

long memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<MemoryFile*>(stream);
  std::size_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? f->pos : origin == ZLIB_FILEFUNC_SEEK_END ? f->bytes.size() : 0;
  f->pos = base + offset;
  return 0;
}

int memClose(voidpf, voidpf) { return 0; }
int memError(voidpf, voidpf) { return 0; }

tolvik::Failure zipFailure(std::string_view step, const std::string& name, int code) {
  return {"zip: " + std::string(step) + " " + name + " failed (" + std::to_string(code) + ")"};
}

}  // namespace

tolvik::Result<std::string> zipArchive(const std::vector<ZipEntry>& entries) {
  MemoryFile file;
  std::size_t expected = 22;  // the end record
  for (const ZipEntry& entry : entries) expected += entry.data.size() + 2 * entry.name.size() + 200;
  file.bytes.reserve(expected);
  zlib_filefunc64_def io{};
  io.zopen64_file = memOpen;
  io.zread_file = memRead;
  io.zwrite_file = memWrite;
  io.ztell64_file = memTell;
  io.zseek64_file = memSeek;
  io.zclose_file = memClose;
  io.zerror_file = memError;
  io.opaque = &file;

  zipFile zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &io);
  if (!zip) return zipFailure("open", "archive", ZIP_ERRNO);
  for (const ZipEntry& entry : entries) {
    // No zip_fileinfo: minizip then writes zero date and time and zero attributes. No extra
    // fields, no comment, and no Zip64 records (the request limit keeps every entry far below
    // 4 GiB).
    int level = entry.compressedAlready ? Z_NO_COMPRESSION : Z_BEST_SPEED;
    int rc = zipOpenNewFileInZip64(zip, entry.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   level, 0);
    if (rc != ZIP_OK) {
      zipClose(zip, nullptr);
      return zipFailure("start", entry.name, rc);
    }
    std::string_view rest = entry.data;
    while (!rest.empty()) {
      auto chunk = static_cast<unsigned>(std::min<std::size_t>(rest.size(), std::numeric_limits<unsigned>::max()));
      rc = zipWriteInFileInZip(zip, rest.data(), chunk);
      if (rc != ZIP_OK) break;
      rest.remove_prefix(chunk);
    }
    if (rc == ZIP_OK) rc = zipCloseFileInZip(zip);
    if (rc != ZIP_OK) {
      zipClose(zip, nullptr);
      return zipFailure("write", entry.name, rc);
    }
  }
  int rc = zipClose(zip, nullptr);
  if (rc != ZIP_OK) return zipFailure("close", "archive", rc);
  return std::move(file.bytes);
}

}  // namespace documents
