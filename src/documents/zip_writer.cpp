#include "documents/zip_writer.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace documents {
namespace {

// The archive is written as the ZIP format's plain form: each entry's local header with its sizes
// and checksum (no data descriptor), the raw Deflate data, then the central directory and the end
// record. Everything stays under the format's 32-bit limits, so no Zip64 record is needed.
constexpr uint32_t localHeaderSignature = 0x04034b50;
constexpr uint32_t centralHeaderSignature = 0x02014b50;
constexpr uint32_t endRecordSignature = 0x06054b50;
constexpr uint16_t versionNeeded = 20;  // 2.0: Deflate
constexpr uint16_t methodDeflate = 8;
constexpr std::size_t compressedSizeField = 18;  // offset of the compressed size in a local header
constexpr uint64_t largest32 = std::numeric_limits<uint32_t>::max();

void put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

void put32At(std::string& out, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// What the central directory repeats of one entry.
struct Written {
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};

// The fields that local and central headers share, from "version needed" to the name's length.
void putCommonFields(std::string& out, const ZipEntry& entry, const Written& written) {
  put16(out, versionNeeded);
  put16(out, 0);  // flags
  put16(out, methodDeflate);
  put16(out, 0);  // time
  put16(out, 0);  // date
  put32(out, written.crc);
  put32(out, written.compressedSize);
  put32(out, written.size);
  put16(out, static_cast<uint32_t>(entry.name.size()));
  put16(out, 0);  // extra field length
}

tolvik::Failure zipFailure(std::string_view step, const std::string& name, int code) {
  return {"zip: " + std::string(step) + " " + name + " failed (" + std::to_string(code) + ")"};
}

// Appends the raw Deflate stream of `data` (no zlib header or trailer) and gives its length.
tolvik::Result<uint64_t> appendDeflated(std::string& out, std::string_view data, int level, const std::string& name) {
  z_stream stream{};
  int rc = deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return zipFailure("start", name, rc);
  // Room for the worst case lets one call finish the stream.
  const uLong bound = deflateBound(&stream, static_cast<uLong>(data.size()));
  if (bound > largest32) {
    deflateEnd(&stream);
    return zipFailure("write", name, Z_BUF_ERROR);
  }
  const std::size_t start = out.size();
  out.resize(start + bound);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
  stream.avail_out = static_cast<uInt>(bound);
  rc = deflate(&stream, Z_FINISH);
  const uint64_t length = stream.total_out;
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) {
    out.resize(start);
    return zipFailure("write", name, rc);
  }
  out.resize(start + length);
  return length;
}

}  // namespace

tolvik::Result<std::string> zipArchive(const std::vector<ZipEntry>& entries) {
  if (entries.size() > 0xFFFF) return zipFailure("open", "archive", Z_BUF_ERROR);
  std::string out;
  std::size_t expected = 22;  // the end record
  for (const ZipEntry& entry : entries) expected += entry.data.size() + 2 * entry.name.size() + 200;
  out.reserve(expected);

  std::vector<Written> written;
  written.reserve(entries.size());
  for (const ZipEntry& entry : entries) {
    if (entry.name.size() > 0xFFFF || entry.data.size() > largest32 || out.size() > largest32)
      return zipFailure("start", entry.name, Z_BUF_ERROR);
    Written w;
    w.offset = static_cast<uint32_t>(out.size());
    w.size = static_cast<uint32_t>(entry.data.size());
    w.crc = static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(entry.data.data()),
                                          entry.data.size()));
    put32(out, localHeaderSignature);
    putCommonFields(out, entry, w);  // the compressed size is filled in once known
    out += entry.name;
    const int level = entry.compressedAlready ? Z_NO_COMPRESSION : Z_BEST_SPEED;
    tolvik::Result<uint64_t> length = appendDeflated(out, entry.data, level, entry.name);
    if (!length) return length.failure();
    if (*length > largest32) return zipFailure("write", entry.name, Z_BUF_ERROR);
    w.compressedSize = static_cast<uint32_t>(*length);
    put32At(out, w.offset + compressedSizeField, w.compressedSize);
    written.push_back(w);
  }

  const uint64_t directoryOffset = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put32(out, centralHeaderSignature);
    put16(out, versionNeeded);  // made by: MS-DOS attributes, version 2.0
    putCommonFields(out, entries[i], written[i]);
    put16(out, 0);  // comment length
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, written[i].offset);
    out += entries[i].name;
  }
  const uint64_t directorySize = out.size() - directoryOffset;
  if (directoryOffset > largest32 || directorySize > largest32) return zipFailure("close", "archive", Z_BUF_ERROR);

  put32(out, endRecordSignature);
  put16(out, 0);  // this disk
  put16(out, 0);  // the disk where the directory starts
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(directorySize));
  put32(out, static_cast<uint32_t>(directoryOffset));
  put16(out, 0);  // comment length
  return out;
}

}  // namespace documents
