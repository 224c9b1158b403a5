#pragma once
// A strict reader of ZIP archives for tests, over zlib's inflate: it walks the central directory,
// checks each local header against it, inflates the data and checks its length and CRC-32.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct ZipRead {
  std::string name;
  std::string data;
  unsigned method = 0;        // 8: Deflate, 0: stored
  unsigned time = 0, date = 0;
  std::size_t extraLength = 0;
};

struct ZipReadResult {
  std::vector<ZipRead> entries;  // in the central directory's order
  std::string problem;           // empty when the archive read cleanly
};

ZipReadResult readZip(std::string_view archive);

}  // namespace testing_support
