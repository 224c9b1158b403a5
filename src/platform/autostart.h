#pragma once
// The reminder at log-in: the system starts the program whenever the user logs in.
#include <functional>
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace platform {

// Writes a whole file safely: the storage layer's safe writer, handed in from above.
using FileWriter = std::function<tolvik::Status(const std::string& path, std::string_view content)>;
// Makes the system start `program --remind` whenever the user logs in (`on`), or no longer. On Linux
// an XDG autostart entry, written with `write`; on Windows the value "Tolvik" of the user's Run key.
// Turning off what is not on succeeds. A failure carries the system's message.
tolvik::Status setLoginStart(bool on, const std::string& program, const FileWriter& write);
// True when the log-in entry is there, whatever program it names.
bool loginStartPresent();

}  // namespace platform
