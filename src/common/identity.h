#pragma once
// Identity constants, fixed when the program is built.
#include <string_view>

namespace tolvik {

extern const std::string_view appID;           // "VorlenTolvik": page mark, folder names
extern const std::string_view appSlug;         // "tolvik": paths on the maker's site
extern const std::string_view appTitle;        // "Tolvik"
extern const std::string_view appVersion;      // differs only in the test build of another version
extern const int appPort;                      // preferred port on 127.0.0.1
extern const std::string_view docsFolderName;  // output folder under Documents
extern const std::string_view backupExt;       // extension of backup files saved on request
extern const std::string_view siteBase;        // the maker's site, https and ending in "/"

}  // namespace tolvik
