#pragma once
// The page texts and images built into the program (generated from web/ at build time).
#include <string_view>

namespace web {
extern const std::string_view mainPage;
extern const std::string_view kitPage;
extern const std::string_view baseCSS;
extern const std::string_view baseHTML;
extern const std::string_view baseJS;
extern const std::string_view coreJS;
extern const std::string_view sheetJS;
extern const std::string_view sheetWindowJS;
extern const std::string_view messagesJS;
extern const std::string_view sigHTML;
extern const std::string_view logoPNG;
extern const std::string_view emblemPNG;
extern const std::string_view icon192PNG;
extern const std::string_view icon512PNG;
// The main window's page assembled at build time, before and after the run token; compiled with
// the identity constants, so each build of the program carries its own version's.
extern const std::string_view mainPageBefore;
extern const std::string_view mainPageAfter;
// The window's script, which that page names at the address `mainScriptPath` (made from the
// script's content, which holds nothing of a run).
extern const std::string_view mainScript;
extern const std::string_view mainScriptPath;
}  // namespace web
