/*
 * Checks an address's prefix before handing it to the opener.
 */
#include "site/links.h"

#include "platform/desktop.h"

namespace site {

Opener browserOpener() {
  return [](const std::string& address) { platform::openBrowser(address); };
}

bool isSecureLink(std::string_view address) { return address.starts_with("https://"); }

tolvik::Status openLink(const std::string& address, const Opener& open) {
  if (!isSecureLink(address)) return tolvik::Failure{std::string(badLinkMessage)};
  // Success means only that the opener was called, not that a browser appeared.
  open(address);
  return std::nullopt;
}

}  // namespace site
