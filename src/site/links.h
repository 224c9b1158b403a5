#pragma once
// Outside links: only secure addresses are opened, in the user's default browser.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace site {

inline constexpr std::string_view badLinkMessage = "קישור לא תקין";

// Starts opening an address and returns at once (platform::openBrowser in the program).
using Opener = std::function<void(const std::string& address)>;
Opener browserOpener();

// Openings of the desktop's programs asked for from outside the program's own flow, at most one per
// `gap`, however often they are asked: a page can't flood the desktop with windows.
struct LaunchPace {
  std::chrono::steady_clock::duration gap = std::chrono::seconds(1);
  std::mutex launchLock;  // guards lastLaunch
  std::optional<std::chrono::steady_clock::time_point> lastLaunch;

  // True, and counted as a launch, when the last one was at least `gap` ago.
  bool due();
};

// True for an address that begins with "https://" exactly (lower case).
bool isSecureLink(std::string_view address);

// Opens `address` with `open` when it is secure; otherwise opens nothing and fails.
tolvik::Status openLink(const std::string& address, const Opener& open);

}  // namespace site
