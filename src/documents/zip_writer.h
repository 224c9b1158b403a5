#pragma once
// A ZIP archive built in memory over zlib: every entry Deflate-compressed, with zero date and
// time, no extra field and no archive comment, so the same entries always give the same bytes.
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

namespace documents {

struct ZipEntry {
  std::string name;       // path inside the archive, "/" between folders
  std::string_view data;  // the entry's bytes; must outlive the call
  // Data that is compressed already (PNG, JPEG) is kept in stored blocks of its Deflate stream:
  // deflating it again saves next to nothing and costs most of a build's time.
  bool compressedAlready = false;
};

// The archive's bytes with the entries in the given order, or the failure of the step that broke.
tolvik::Result<std::string> zipArchive(const std::vector<ZipEntry>& entries);

}  // namespace documents
