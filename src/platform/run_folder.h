#pragma once
// Where a running copy keeps what lasts only while it runs (the port it serves on).
#include <string>

namespace platform {

// The user's own folder for such files: on Linux $XDG_RUNTIME_DIR when it is an absolute path; on
// Windows the local application-data folder. Empty when the system names none.
std::string runtimeBase();

}  // namespace platform
