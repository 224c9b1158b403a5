// The Word document model read from JSON and built into a package: any description either fails
// to read or builds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "documents/docx.h"
#include "documents/docx_model.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  documents::Doc doc;
  if (!json::decode(text, doc)) return 0;
  auto package = documents::makeDocx(doc.title, doc.credit, doc.blocks);
  // The package is built in memory, so it always is, and it is a ZIP file.
  if (!package || package->compare(0, 4, "PK\x03\x04") != 0) std::abort();
  return 0;
}
