/*
 * Reads an archive from its end: the end record locates the central directory, and each directory
 * entry leads to a local header and its data. Bytes does the little-endian reads, and inflateRaw
 * unpacks Deflate data. The first mismatch stops the reading with a problem text.
 */
#include "support/zip_reader.h"

#include <zlib.h>

#include <cstdint>

namespace testing_support {
namespace {

struct Bytes {
  std::string_view all;
  // Subtracting instead of adding at + n keeps a huge offset from wrapping round and seeming to
  // fit.
  bool fits(std::size_t at, std::size_t n) const { return at <= all.size() && n <= all.size() - at; }
  // Low byte first: 0x50 0x4b reads as 0x4b50. There is no bounds check here, so callers check the
  // range first.
  uint32_t u16(std::size_t at) const {
    return static_cast<unsigned char>(all[at]) | static_cast<unsigned char>(all[at + 1]) << 8;
  }
  uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

std::optional<std::string> inflateRaw(std::string_view compressed, std::size_t expectedSize) {
  z_stream stream{};
  // Negative window bits mean raw Deflate, without the zlib header and checksum, which is how ZIP
  // stores it.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  std::string out(expectedSize + 1, '\0');  // one byte more shows a stream that is too long
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&stream, Z_FINISH);
  // Input left over after the end of the stream counts as a failure too.
  const bool whole = rc == Z_STREAM_END && stream.avail_in == 0;
  out.resize(stream.total_out);
  inflateEnd(&stream);
  if (!whole) return std::nullopt;
  return out;
}

}  // namespace

ZipReadResult readZip(std::string_view archive) {
  ZipReadResult result;
  const Bytes b{archive};
  // Entries read before the failure stay in the result, so problem has to be looked at before
  // entries.
  const auto fail = [&](std::string problem) {
    result.problem = std::move(problem);
    return result;
  };
  if (archive.size() < 22) return fail("shorter than an end record");
  const std::size_t end = archive.size() - 22;  // no archive comment is expected
  if (b.u32(end) != 0x06054b50) return fail("no end record at the end");
  const uint32_t count = b.u16(end + 10), directorySize = b.u32(end + 12), directoryOffset = b.u32(end + 16);
  if (b.u16(end + 8) != count || b.u16(end + 4) != 0 || b.u16(end + 6) != 0) return fail("end record counts");
  // The sum is taken in 64 bits, since two 32-bit values could wrap and match by accident. It also
  // proves that the directory starts inside the archive.
  if (static_cast<uint64_t>(directoryOffset) + directorySize != end) return fail("directory does not end at the end record");

  std::size_t at = directoryOffset;
  for (uint32_t i = 0; i < count; ++i) {
    if (!b.fits(at, 46) || b.u32(at) != 0x02014b50) return fail("central header " + std::to_string(i));
    const uint32_t nameLength = b.u16(at + 28), extraLength = b.u16(at + 30), commentLength = b.u16(at + 32);
    if (!b.fits(at + 46, nameLength + extraLength + commentLength)) return fail("central header " + std::to_string(i));
    ZipRead entry;
    entry.name = std::string(archive.substr(at + 46, nameLength));
    entry.method = b.u16(at + 10);
    entry.time = b.u16(at + 12);
    entry.date = b.u16(at + 14);
    entry.extraLength = extraLength;
    const uint32_t crc = b.u32(at + 16), compressedSize = b.u32(at + 20), size = b.u32(at + 24);
    const uint32_t offset = b.u32(at + 42);

    // The local header must stand at the offset and repeat what the directory says.
    if (!b.fits(offset, 30) || b.u32(offset) != 0x04034b50) return fail("no local header at the offset of " + entry.name);
    // These 20 bytes are the flags, method, time, date, CRC and both sizes. They start at 6 in a
    // local header and at 8 in a central one.
    if (archive.substr(offset + 6, 20) != archive.substr(at + 8, 20)) return fail("local header differs: " + entry.name);
    const uint32_t localName = b.u16(offset + 26), localExtra = b.u16(offset + 28);
    if (localName != nameLength || archive.substr(offset + 30, localName) != entry.name)
      return fail("local name differs: " + entry.name);
    // The local extra field has its own length, which may differ from the directory's.
    const std::size_t dataAt = offset + 30 + localName + localExtra;
    if (!b.fits(dataAt, compressedSize)) return fail("data runs past the archive: " + entry.name);
    if (dataAt + compressedSize > directoryOffset) return fail("data runs into the directory: " + entry.name);
    const std::string_view stored = archive.substr(dataAt, compressedSize);

    std::optional<std::string> data;
    if (entry.method == 8) data = inflateRaw(stored, size);
    else if (entry.method == 0) data = std::string(stored);
    // A method other than 0 or 8 leaves data unset and ends here as well.
    if (!data) return fail("data does not inflate: " + entry.name);
    if (data->size() != size) return fail("size differs: " + entry.name);
    if (crc32_z(0, reinterpret_cast<const Bytef*>(data->data()), data->size()) != crc) return fail("crc: " + entry.name);
    entry.data = std::move(*data);
    result.entries.push_back(std::move(entry));
    // A five-letter name with no extra field or comment moves on by 46 + 5 = 51 bytes.
    at += 46 + nameLength + extraLength + commentLength;
  }
  // Bytes left between the last counted entry and the end record mean that the count and the
  // directory size disagree.
  if (at != end) return fail("directory size");
  return result;
}

}  // namespace testing_support
