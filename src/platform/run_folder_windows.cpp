// Windows: the local application-data folder (%LOCALAPPDATA%), which is the user's alone.
#include "platform/folders.h"
#include "platform/run_folder.h"

namespace platform {

std::string runtimeBase() { return localDataBase(); }

}  // namespace platform
