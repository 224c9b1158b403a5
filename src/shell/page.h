#pragma once
// Page assembly: pages are made from the built-in texts and images; the main page names its
// script and images by address, the others hold everything they need.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik {

// The built-in texts and images that pages are assembled from.
struct PageTexts {
  std::string_view mainPage, kitPage, baseCSS, baseHTML, baseJS, coreJS, sheetJS, sheetWindowJS, sigHTML, logoPNG, emblemPNG;
  // `mainPage` as fillPage makes it with no data and no parts, assembled when the program was
  // built: the text before the run token and the text after it.
  std::string_view mainBefore, mainAfter;
  // The main window's script, joined from the shared modules and main/ at build time, and the
  // address the main page names it by (it changes with its content).
  std::string_view mainScript, mainScriptPath;
  // The window's large icons, served at /icon-192.png and /icon-512.png.
  std::string_view icon192PNG, icon512PNG;
  std::string_view messagesJS;
};

// The texts compiled into the program.
PageTexts builtInTexts();

// `text` made safe to stand inside a script element: "<", U+2028 and U+2029 written as escapes.
std::string embedJSON(std::string_view text);

// Fills a template in two passes: first the shared pieces, then the signature, then the values.
// `data` is raw JSON text (none or empty gives null); `parts` is written as a JSON array, or null.
std::string fillPage(const PageTexts& texts, std::string_view runToken, std::string_view templateText,
                     std::optional<std::string_view> data, const std::optional<std::vector<std::string>>& parts);

}  // namespace tolvik
