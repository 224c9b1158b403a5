// Linux: the XDG runtime folder, private to the user and emptied when the user's last session ends.
#include <cstdlib>

#include "platform/run_folder.h"

namespace platform {

std::string runtimeBase() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (!value || value[0] != '/') return {};
  std::string folder(value);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace platform
