#pragma once
// The port this account's running copy serves on, kept in a file of the account's own ("port" in
// runDir, mode 0600 on Linux), so that a later start of the same account finds its copy there even
// when another account holds the preferred port.
#include <optional>
#include <string>

namespace storage {

std::string portPath();
// The kept port; nothing when there is no file or it holds no port number.
std::optional<int> keptPort();
// Keeps `port`; a failure is ignored (the next start then looks at the preferred port only).
void keepPort(int port);

}  // namespace storage
