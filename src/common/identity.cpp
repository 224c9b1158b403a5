/*
 * Defines the identity constants; the version and the site's address come from macros that the
 * build sets.
 */
#include "common/identity.h"

namespace tolvik {

const std::string_view appID = "VorlenTolvik";
const std::string_view appSlug = "tolvik";
const std::string_view appTitle = "Tolvik";
const std::string_view appVersion = TOLVIK_APP_VERSION;
const int appPort = 47955;
const std::string_view docsFolderName = "Tolvik";
const std::string_view backupExt = ".tolvik";
const std::string_view siteBase = TOLVIK_SITE_BASE;

}  // namespace tolvik
