#pragma once
// Files and folders that only their owner may reach.
#include <string>

#include "common/outcome.h"

namespace platform {

// Closes `path` to everyone but its owner, whatever the creation mask left open: on Linux a folder
// becomes 0700 and a file 0600. A link is never followed, and what belongs to another user or is
// neither a file nor a folder is left as it is (a failure). On Windows the user's own profile
// folders, where the program keeps its files, are closed to others already: nothing is changed.
tolvik::Status keepToOwner(const std::string& path);

}  // namespace platform
