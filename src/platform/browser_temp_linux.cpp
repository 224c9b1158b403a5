#include "platform/browser_temp.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/folders.h"

namespace platform {

BrowserTemp::BrowserTemp() {
  // Under the temporary folder when that leaves room for the browser's own names, else under /tmp.
  constexpr std::size_t roomyBase = 40;
  std::string base = tempDir();
  if (base.size() > roomyBase) base = "/tmp";
  std::string pattern = base + "/tlvk-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return;  // made 0700, a name no one had
  folder_ = pattern;
  environment_ = {"TMPDIR=" + folder_};
}

BrowserTemp::~BrowserTemp() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace platform
