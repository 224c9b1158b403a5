#include "shell/page.h"

#include <utility>

#include "common/base64.h"
#include "common/identity.h"
#include "shell/web_texts.h"
#include "json/json.h"

namespace tolvik {

PageTexts builtInTexts() {
  return {web::mainPage, web::kitPage,       web::baseCSS, web::baseHTML, web::baseJS,  web::coreJS,
          web::sheetJS,  web::sheetWindowJS, web::sigHTML, web::logoPNG,  web::emblemPNG, web::mainPageBefore,
          web::mainPageAfter, web::mainScript, web::mainScriptPath, web::icon192PNG, web::icon512PNG, web::messagesJS};
}

std::string embedJSON(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t p = 0; p < text.size(); ++p) {
    const char c = text[p];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '\xE2' && p + 2 < text.size() && text[p + 1] == '\x80' && (text[p + 2] == '\xA8' || text[p + 2] == '\xA9')) {
      // In UTF-8 the two separators are E2 80 A8 and E2 80 A9, so the last byte picks the escape.
      // Skipping two here plus the loop's own step passes all three bytes; a sequence cut off at
      // the end is copied unchanged.
      out += text[p + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      p += 2;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

using Replacements = std::vector<std::pair<std::string_view, std::string_view>>;

// One left-to-right scan: each placeholder is replaced where it begins; inserted text is not
// scanned again.
std::string replacePass(std::string_view input, const Replacements& replacements) {
  std::string out;
  out.reserve(input.size());
  std::size_t copied = 0;
  std::size_t p = input.find("__");
  while (p != std::string_view::npos) {
    const std::pair<std::string_view, std::string_view>* hit = nullptr;
    for (const auto& r : replacements)
      if (input.compare(p, r.first.size(), r.first) == 0) {
        // The first match wins. The closing underscores are part of each name, so __SHEET__ does
        // not match at __SHEETWIN__.
        hit = &r;
        break;
      }
    if (hit) {
      out.append(input.substr(copied, p - copied));
      out.append(hit->second);
      copied = p + hit->first.size();
      p = input.find("__", copied);
    } else {
      // Moves on by one, not two: in "___CORE__" the first "__" is no match, but the placeholder
      // begins one character later. Text passed over is copied with the next hit or at the end.
      p = input.find("__", p + 1);
    }
  }
  out.append(input.substr(copied));
  return out;
}

std::string imageAddress(std::string_view png) { return "data:image/png;base64," + base64Encode(png); }

}  // namespace

std::string fillPage(const PageTexts& texts, std::string_view runToken, std::string_view templateText,
                     std::optional<std::string_view> data, const std::optional<std::vector<std::string>>& parts) {
  std::string partsJSON = "null";
  if (parts) {
    json::Writer w;
    w.stringList(*parts);
    partsJSON = w.take();
  }
  std::string page = replacePass(templateText, {{"__BASEHTML__", texts.baseHTML},
                                                {"__BASECSS__", texts.baseCSS},
                                                {"__BASEJS__", texts.baseJS},
                                                {"__CORE__", texts.coreJS},
                                                {"__SHEET__", texts.sheetJS},
                                                {"__SHEETWIN__", texts.sheetWindowJS},
                                                {"__MESSAGES__", texts.messagesJS}});
  page = replacePass(page, {{"__SIG__", texts.sigHTML}});
  const std::string logo = imageAddress(texts.logoPNG);
  const std::string dataText = embedJSON(data && !data->empty() ? *data : std::string_view("null"));
  const std::string partsText = embedJSON(partsJSON);
  return replacePass(page, {{"__TOKEN__", runToken},
                            {"__LOGO__", logo},
                            {"__MAINJS__", texts.mainScriptPath},
                            {"__TITLE__", appTitle},
                            {"__VERSION__", appVersion},
                            {"__APPID__", appID},
                            {"__DATA__", dataText},
                            {"__PARTS__", partsText}});
}

}  // namespace tolvik
