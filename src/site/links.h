#pragma once
// Outside links: only secure addresses are opened, in the user's default browser.
#include <functional>
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace site {

inline constexpr std::string_view badLinkMessage = "קישור לא תקין";

// Starts opening an address and returns at once (platform::openBrowser in the program).
using Opener = std::function<void(const std::string& address)>;
Opener browserOpener();

// True for an address that begins with "https://" exactly (lower case).
bool isSecureLink(std::string_view address);

// Opens `address` with `open` when it is secure; otherwise opens nothing and fails.
tolvik::Status openLink(const std::string& address, const Opener& open);

}  // namespace site
