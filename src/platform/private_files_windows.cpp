// Windows: the program's folders lie in the user's own profile, whose access list keeps others out.
#include "platform/private_files.h"

namespace platform {

tolvik::Status keepToOwner(const std::string&) { return std::nullopt; }

}  // namespace platform
