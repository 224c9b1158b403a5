// PDF export of the sample household's checklist with the system's real Chromium.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "print_fixture.h"

namespace print_test {
namespace {

// Standard output of a shell command line.
std::string commandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
  }
  return out;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Text as pdftotext gives it, made comparable: its bidirectional marks, white space and line
// breaks, and the quotes and colons whose place among right-to-left words it shifts, are taken out.
std::string squeezed(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '"' || c == ':') continue;
    if (c == 0xE2 && i + 2 < text.size()) {
      const unsigned char b = text[i + 1], d = text[i + 2];
      // U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069
      if ((b == 0x80 && (d == 0x8E || d == 0x8F || (d >= 0xAA && d <= 0xAE))) || (b == 0x81 && d >= 0xA6 && d <= 0xA9)) {
        i += 2;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

class PdfWithChromium : public PrintTest {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/pdftotext") || !fs::exists("/usr/bin/node"))
      GTEST_SKIP() << "needs chromium, poppler-utils and node";
    PrintTest::SetUp();
    // The stub opener stays first; the browser and the tools come from the system.
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
};

TEST_F(PdfWithChromium, TheSampleHouseholdsChecklistBecomesAnA4PdfWithoutTheBrowsersOwnLines) {
  // Every item of the sample household, chosen by id, and the titles the rows must show.
  const std::string core = std::string(TOLVIK_SOURCE_DIR) + "/web/core.js";
  const std::string script =
      "const C = require(process.argv[1]); const d = C.sample();"
      "process.stdout.write(JSON.stringify({job: {data: d, ids: d.items.map(i => i.id)},"
      " rows: d.items.map(i => C.title(i)), credit: C.CREDIT, sofer: d.settings.sofer}));";
  const std::string made = commandOutput("node -e " + quoted(script) + " " + quoted(core));
  json::Raw job;
  std::vector<std::string> rows;
  std::string credit, sofer;
  ASSERT_TRUE(json::decode(made, json::Fields{{"job", job}, {"rows", rows}, {"credit", credit}, {"sofer", sofer}}))
      << made;
  ASSERT_EQ(rows.size(), 9u);

  HttpReply reply = server->api("/api/pdf", "{\"name\":\"רשימה לסופר\",\"data\":" + job.text + ",\"parts\":[]}");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const std::string path = member(reply.body, "path");
  EXPECT_EQ(path, (output() / "רשימה לסופר.pdf").string());
  ASSERT_TRUE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".part.pdf"));
  EXPECT_EQ(readFile(path).substr(0, 5), "%PDF-");

  const std::string info = commandOutput("pdfinfo " + quoted(path));
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +59[45](\\.[0-9]+)? x 84[12](\\.[0-9]+)? pts \\(A4\\)"))) << info;

  const std::string text = squeezed(commandOutput("pdftotext " + quoted(path) + " -"));
  EXPECT_NE(text.find(squeezed("רשימה לבדיקה אצל הסופר")), std::string::npos) << text;
  EXPECT_NE(text.find(squeezed("הסופר: " + sofer)), std::string::npos) << text;
  for (const std::string& row : rows) {
    // The kind's emoji stands before the title; the title itself is found as written.
    EXPECT_NE(text.find(squeezed(row)), std::string::npos) << row << "\n" << text;
  }
  EXPECT_NE(text.find(squeezed(credit)), std::string::npos) << text;
  for (const char* word : {"כשר", "תוקן", "פסול"}) EXPECT_NE(text.find(word), std::string::npos) << word;
  // The browser's own header would carry the document's title.
  EXPECT_EQ(text.find(squeezed("רשימה לסופר")), std::string::npos);

  // None of the browser's own lines: no address, no page numbers, no date in its own form
  // (the page writes dates with dots).
  EXPECT_EQ(text.find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(text.find("http"), std::string::npos);
  EXPECT_EQ(text.find("kit?"), std::string::npos);
  EXPECT_FALSE(std::regex_search(text, std::regex("[0-9]+/[0-9]+"))) << text;
  EXPECT_FALSE(std::regex_search(text, std::regex("[AP]M"))) << text;
}

}  // namespace
}  // namespace print_test
