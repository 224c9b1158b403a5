#include "site/links.h"

#include "platform/desktop.h"

namespace site {

Opener browserOpener() {
  return [](const std::string& address) { platform::openBrowser(address); };
}

bool LaunchPace::due() {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> hold(launchLock);
  if (lastLaunch && now - *lastLaunch < gap) return false;
  lastLaunch = now;
  return true;
}

bool isSecureLink(std::string_view address) { return address.starts_with("https://"); }

tolvik::Status openLink(const std::string& address, const Opener& open) {
  if (!isSecureLink(address)) return tolvik::Failure{std::string(badLinkMessage)};
  open(address);
  return std::nullopt;
}

}  // namespace site
