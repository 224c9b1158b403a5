// PDF export of the sample household's checklist with the system's real Chromium.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>
#include <string>

#include "documents/pdf.h"
#include "platform/desktop.h"
#include "print_fixture.h"
#include "storage/folders.h"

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

// True when the words of `title` stand in `text` (squeezed) in their order, each soon after the
// one before: a title that wraps in its column has its last words set after the neighbouring
// cells' first lines, so it is looked for word by word within the reach of one table row.
bool wordsInOrder(const std::string& text, const std::string& title) {
  constexpr std::size_t rowReach = 600;  // bytes of squeezed text one table row gives at most
  std::vector<std::string> words;
  std::istringstream split(title);
  for (std::string word; split >> word;)
    if (!squeezed(word).empty()) words.push_back(squeezed(word));
  if (words.empty()) return true;
  for (std::size_t start = text.find(words[0]); start != std::string::npos; start = text.find(words[0], start + 1)) {
    std::size_t at = start + words[0].size();
    bool all = true;
    for (std::size_t i = 1; i < words.size() && all; ++i) {
      const std::size_t next = text.find(words[i], at);
      all = next != std::string::npos && next - at <= rowReach;
      if (all) at = next + words[i].size();
    }
    if (all) return true;
  }
  return false;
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

  // under a temporary folder too long for the browser's socket path
  const fs::path longTemp = root / "tmp" / std::string(90, 't');
  fs::create_directories(longTemp);
  ::setenv("TMPDIR", longTemp.c_str(), 1);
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
    // The kind's emoji stands before the title; the title's words are found in their order.
    EXPECT_TRUE(wordsInOrder(text, row)) << row << "\n" << text;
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

// Processes, other than ended ones, whose command line mentions `text`.
std::vector<std::string> processesWith(const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string command = readFile(entry.path() / "cmdline");
    std::string stat = readFile(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos || stat.size() < close + 3 || stat[close + 2] == 'Z') continue;
    if (command.find(text) != std::string::npos) found.push_back(pid);
  }
  return found;
}

TEST_F(PdfWithChromium, ABrowserStuckOnAPageIsKilledAtTheLimitWithEveryProcessItStarted) {
  // A server that takes connections and never answers: the page never loads.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/kit?job=1";

  const fs::path target = root / "stuck.pdf";
  const auto start = std::chrono::steady_clock::now();
  tolvik::Status status = documents::printPDF(url, target.string(), storage::printProfileDir(), std::chrono::seconds(4));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->message, platform::pdfMessages().failed);
  EXPECT_FALSE(fs::exists(target.string() + ".part.pdf"));
  ::close(listener);

  // The renderers and helpers carry the profile folder on their command lines too.
  const std::string profile = (home / "data" / "VorlenTolvik" / "print").string();
  std::vector<std::string> left = processesWith(profile);
  for (int i = 0; i < 100 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = processesWith(profile);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " processes left, the first " << left.front();
}

}  // namespace
}  // namespace print_test
