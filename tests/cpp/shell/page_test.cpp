/*
 * Checks how a template and its texts become a finished page, first on tiny made-up texts whose
 * whole output can be written out, then on the texts built into the program. The small cases pin
 * exact strings: where values land, and how data is escaped on its way in. The built-in pages are
 * too large for that, so they are searched for leftover marks, counted addresses and the order of
 * modules, and compared with the page assembled at build time. The last test covers the base64
 * encoder, on which the expected logo address here also relies.
 */
#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/identity.h"
#include "common/patterns.h"
#include "shell/page.h"

namespace {

using tolvik::fillPage;

// Some values hold marks themselves: baseHTML brings in __SIG__, __TITLE__ and __VERSION__, and
// baseJS brings in __TOKEN__. Filling only the marks that stand in mainPage would leave these in
// the output.
tolvik::PageTexts smallTexts() {
  tolvik::PageTexts t;
  t.baseHTML = "<div data-version=\"__VERSION__\">__TITLE__ __VERSION__ <img src=\"/emblem.png\">__SIG__</div>";
  t.baseCSS = "b{}";
  t.baseJS = "var TOKEN = \"__TOKEN__\";";
  t.coreJS = "var Core={};";
  t.sheetJS = "var Sheet={};";
  t.sheetWindowJS = "var SheetWindow={};";
  t.sigHTML = "<footer><img src=\"/emblem.png\"></footer>";
  t.logoPNG = "LOGO";
  t.emblemPNG = "EMB";
  // The kit page takes its logo through __LOGO__, and it alone has places for data and parts.
  t.kitPage = "<title>__TITLE__</title><link href=\"__LOGO__\"><script>__CORE__</script><script>d=__DATA__;p=__PARTS__;</script>";
  t.mainScriptPath = "/main.0123.js";
  t.mainPage =
      "<html data-app=\"__APPID__\" data-version=\"__VERSION__\"><style>__BASECSS__</style>__BASEHTML__"
      "<script>__CORE__ __SHEET__ __BASEJS__ __SHEETWIN__ m='__TITLE__'</script><script src=\"__MAINJS__\"></script></html>";
  return t;
}

// Must encode the same bytes as logoPNG in smallTexts, since the kit page is expected to carry
// exactly this address.
const std::string logoAddress = "data:image/png;base64," + tolvik::base64Encode("LOGO");

// Moves on by one byte after a match, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

TEST(FillPage, TwoPassesWithTheSignatureBetween) {
  const auto texts = smallTexts();
  const std::string page = fillPage(texts, "abc123", texts.mainPage, std::nullopt, std::nullopt);
  const std::string v(tolvik::appVersion), title(tolvik::appTitle);
  EXPECT_EQ(page, "<html data-app=\"VorlenTolvik\" data-version=\"" + v + "\"><style>b{}</style><div data-version=\"" + v +
                      "\">" + title + " " + v + " <img src=\"/emblem.png\"><footer><img src=\"/emblem.png\"></footer></div>"
                      "<script>var Core={}; var Sheet={}; var TOKEN = \"abc123\"; var SheetWindow={}; m='" + title +
                      "'</script><script src=\"/main.0123.js\"></script></html>");
}

TEST(FillPage, DataAndPartsAreEmbeddedSafelyAndNotRescanned) {
  const auto texts = smallTexts();
  struct Case {
    std::optional<std::string> data;
    std::optional<std::vector<std::string>> parts;
    std::string dataText, partsText;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "null", "null"},
      {"", std::vector<std::string>{}, "null", "[]"},
      {"[]", std::vector<std::string>{"a<b&c"}, "[]", "[\"a\\u003cb\\u0026c\"]"},
      {"{ \"x\" :\n 1 }", std::nullopt, "{ \"x\" :\n 1 }", "null"},
      {"\"</script>\"", std::nullopt, "\"\\u003c/script>\"", "null"},
      {"\"\xE2\x80\xA8\xE2\x80\xA9\"", std::nullopt, "\"\\u2028\\u2029\"", "null"},
      {"\"__TITLE__ __TOKEN__ __DATA__\"", std::nullopt, "\"__TITLE__ __TOKEN__ __DATA__\"", "null"},
  };
  for (const auto& c : cases) {
    // Stays without a value when the case has no data, so that missing and empty data reach
    // fillPage as different inputs. The view borrows from the case, which outlives the call.
    std::optional<std::string_view> data;
    if (c.data) data = *c.data;
    const std::string page = fillPage(texts, "t", texts.kitPage, data, c.parts);
    EXPECT_EQ(page, "<title>Tolvik</title><link href=\"" + logoAddress + "\"><script>var Core={};</script><script>d=" +
                        c.dataText + ";p=" + c.partsText + ";</script>")
        << c.dataText;
  }
}

TEST(FillPage, TemplateWithoutPlaceholdersIsUnchanged) {
  const auto texts = smallTexts();
  // Unknown names, lone underscores and a mark cut off by the end of the text ("__TOKEN_" lacks
  // its last underscore) are plain text, even though a real mark begins the same way.
  for (std::string t : {"", "plain", "__ half __NOPE__ _X_ ____", "__TOKEN_"})
    EXPECT_EQ(fillPage(texts, "t", t, std::nullopt, std::nullopt), t);
}

TEST(FillPage, BuiltInPagesAreWhollyFilled) {
  const auto texts = tolvik::builtInTexts();
  const std::string token(48, 'f');
  const std::string main = fillPage(texts, token, texts.mainPage, std::nullopt, std::nullopt);
  const std::string kit = fillPage(texts, token, texts.kitPage, "{\"data\":{},\"ids\":[]}", std::vector<std::string>{});
  const tolvik::Pattern leftover("__[A-Z]+__");
  EXPECT_FALSE(boost::regex_search(main, leftover));
  EXPECT_FALSE(boost::regex_search(kit, leftover));
  EXPECT_EQ(count(main, token), 1u);
  // The main page names its script and images by address; it holds no image and no script file.
  EXPECT_EQ(count(main, "<script src=\"" + std::string(texts.mainScriptPath) + "\"></script>"), 1u);
  // and asks for the script before anything else it names
  const std::size_t preload = main.find("<link rel=\"preload\" href=\"" + std::string(texts.mainScriptPath) + "\" as=\"script\">");
  // npos is the largest size_t, so a missing preload has to stop the test here, before positions
  // are compared.
  ASSERT_NE(preload, std::string::npos);
  EXPECT_LT(preload, main.find("/logo.png"));
  EXPECT_EQ(count(main, "data:image/"), 0u);
  EXPECT_EQ(count(main, "src=\"/logo.png\""), 1u);
  EXPECT_EQ(count(main, "href=\"/logo.png\""), 1u);
  EXPECT_EQ(count(main, "src=\"/emblem.png\""), 2u);
  EXPECT_EQ(count(main, "var Core = (function"), 0u);
  // The print page holds its logo itself.
  EXPECT_EQ(count(kit, "data:image/png;base64," + tolvik::base64Encode(texts.logoPNG)), 1u);
  // The window's script, at an address made from its content: the shared modules in order (the
  // spreadsheet module and the window's actions on it after Core), then the window's own files,
  // with every value filled and nothing of a run in it.
  const std::string script(texts.mainScript);
  EXPECT_TRUE(boost::regex_match(std::string(texts.mainScriptPath), tolvik::Pattern("/main\\.[0-9a-f]{16}\\.js")))
      << texts.mainScriptPath;
  const std::size_t core = script.find("var Core = (function"), sheet = script.find("var Sheet = (function"),
                    actions = script.find("var SheetWindow = (function"), state = script.find("var Main = ");
  // This one check covers all four positions: if state was found and core < sheet < actions <
  // state holds, none of the others can be npos.
  ASSERT_NE(state, std::string::npos);
  EXPECT_LT(core, sheet);
  EXPECT_LT(sheet, actions);
  EXPECT_LT(actions, state);
  EXPECT_FALSE(boost::regex_search(script, leftover));
  EXPECT_NE(script.find(std::string(tolvik::appTitle)), std::string::npos);
  EXPECT_EQ(script.find("TOKEN ="), std::string::npos);
  // The handshake marks, first occurrences.
  const tolvik::Patterns& marks = tolvik::patterns();
  EXPECT_EQ(tolvik::firstGroup(marks.app, main), tolvik::appID);
  EXPECT_EQ(tolvik::firstGroup(marks.version, main), tolvik::appVersion);
  EXPECT_EQ(tolvik::firstGroup(marks.token, main), token);
}

// The main page assembled at build time is, with the token between its two halves, the page that
// fillPage makes at run time.
TEST(FillPage, BuildTimeMainPageIsTheFilledTemplate) {
  const auto texts = tolvik::builtInTexts();
  const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef";
  // Empty halves stop the test here, rather than as a puzzling difference further down.
  ASSERT_FALSE(texts.mainBefore.empty());
  ASSERT_FALSE(texts.mainAfter.empty());
  const std::string built = std::string(texts.mainBefore) + token + std::string(texts.mainAfter);
  const std::string filled = fillPage(texts, token, texts.mainPage, std::nullopt, std::nullopt);
  // Ends at the first differing byte, or at the shorter length when one page is the start of the
  // other. It never passes built.size(), so the substr in the message cannot throw.
  std::size_t same = 0;
  while (same < built.size() && same < filled.size() && built[same] == filled[same]) ++same;
  // Compared inside EXPECT_TRUE so that a failure shows 80 bytes from the difference, not both
  // pages in full.
  EXPECT_TRUE(built == filled) << "they part at byte " << same << ": " << built.substr(same, 80);
}

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(tolvik::base64Encode(""), "");
  EXPECT_EQ(tolvik::base64Encode("f"), "Zg==");
  EXPECT_EQ(tolvik::base64Encode("fo"), "Zm8=");
  EXPECT_EQ(tolvik::base64Encode("foo"), "Zm9v");
  // Bytes above 0x7f must not be sign-extended. ff fe fd splits into 63, 63, 59, 61, which is
  // "//79", and the lone 3f gives 15 and 48, "Pw", with two pads.
  EXPECT_EQ(tolvik::base64Encode("\xff\xfe\xfd?"), "//79Pw==");
}

}  // namespace
