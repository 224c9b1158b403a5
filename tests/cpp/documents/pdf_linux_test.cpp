/*
 * A shell script takes the place of chromium, so each test decides what the browser does: write a
 * file of a given size, hang, or end without printing. PdfExport goes through the server's
 * /api/pdf and looks at the reply, the output folder and the busy state, while PrintPdf calls
 * printPDF directly with a target and time limit of its own. The browser prints to the target's
 * name plus ".part.pdf", and a usable result is then renamed to the target. Scripts report back
 * through files in $STUB_LOG, and those built on writeSized read PDF_SIZE from the environment, so
 * it must be set before the run.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <set>
#include <string>

#include "documents/pdf.h"
#include "platform/desktop.h"
#include "print_fixture.h"
#include "storage/folders.h"
#include "shell/lifetime.h"

namespace print_test {
namespace {

using namespace std::chrono_literals;
using tolvik::busy;

// Both messages come from the platform's own table, so a change of wording there doesn't break
// these tests.
const std::string pdfFailed = platform::pdfMessages().failed;
const std::string noBrowser = platform::pdfMessages().noBrowser;

// The stub browser's body: finds its output file, then does what the test asks.
const std::string findOutput =
    "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) out=\"${a#--print-to-pdf=}\";; esac; done\n";
// Writes a file of $PDF_SIZE bytes (its last line the end-of-file marker when big enough).
const std::string writeSized = findOutput + "head -c $((PDF_SIZE > 6 ? PDF_SIZE - 6 : PDF_SIZE)) /dev/zero > \"$out\"\n"
                                            "[ \"$PDF_SIZE\" -gt 6 ] && printf '%%%%EOF\\n' >> \"$out\"\n";

// Exports through the server. The default stub size of 1,000 bytes is above the 500 a usable file
// needs, so a test sets PDF_SIZE only when the size matters.
class PdfExport : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    ::setenv("PDF_SIZE", "1000", 1);
  }
  void TearDown() override {
    ::unsetenv("PDF_SIZE");
    PrintTest::TearDown();
  }

  // `name` goes in as raw JSON, so callers bring the quotes themselves: "\"x\"" gives
  // {"name":"x",...}.
  HttpReply exportAs(const std::string& name) const {
    return server->api("/api/pdf", "{\"name\":" + name + ",\"data\":{\"ids\":[]},\"parts\":[]}");
  }

  // Lists temporary files and reserved names too, so an exact comparison also proves that nothing
  // was left behind. Sorted because directory order is unspecified.
  std::vector<std::string> outputFiles() const {
    std::vector<std::string> names;
    if (fs::exists(output()))
      for (const auto& entry : fs::directory_iterator(output())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Spelled out rather than taken from storage::printProfileDir(), so the argument check also pins
  // where the profile lives.
  fs::path profile() const { return home / "data" / "VorlenTolvik" / "print"; }
};

TEST_F(PdfExport, RunsTheBrowserWithTheNineArgumentsAndSavesTheFile) {
  stub("chromium", writeSized);
  HttpReply reply = exportAs("\"רשימה לסופר 19.12.2025\"");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const fs::path target = output() / "רשימה לסופר 19.12.2025.pdf";
  EXPECT_EQ(member(reply.body, "path"), target.string());
  EXPECT_EQ(outputFiles(), std::vector<std::string>{"רשימה לסופר 19.12.2025.pdf"});
  EXPECT_EQ(fs::file_size(target), 1000u);

  auto runs = calls("chromium");
  ASSERT_EQ(runs.size(), 1u);
  Arguments expected;
  // Chromium refuses to start as root with its sandbox on, so the flag is expected only then.
  // Otherwise there are eight fixed arguments and the address, nine in all.
  if (::geteuid() == 0) expected.push_back("--no-sandbox");
  expected.insert(expected.end(), {"--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
                                   "--user-data-dir=" + profile().string(), "--run-all-compositor-stages-before-draw",
                                   "--virtual-time-budget=8000", "--print-to-pdf=" + target.string() + ".part.pdf"});
  // Must stop the test on a mismatch, since the next lines use end() - 1 and back(). The address
  // is compared apart because its job id is not known beforehand.
  ASSERT_EQ(runs[0].size(), expected.size() + 1);
  EXPECT_EQ(Arguments(runs[0].begin(), runs[0].end() - 1), expected);
  // The page of the job, without auto=1, and it is served.
  const std::string address = runs[0].back();
  const std::string prefix = server->url("/kit?job=");
  ASSERT_EQ(address.substr(0, prefix.size()), prefix);
  // Cuts the server's base off the address, leaving the path and query for get().
  EXPECT_EQ(get(address.substr(server->url("").size())).status, 200);

  // The saved file is shown, never the temporary one.
  auto shown = awaitCalls("xdg-open");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Arguments{target.string()});
  EXPECT_FALSE(busy());
}

TEST_F(PdfExport, UnderALongTemporaryFolderTheBrowserGetsAShortPrivateOneOfItsOwn) {
  // a temporary folder of 79 characters and more, as some systems give
  const fs::path longTemp = root / "tmp" / std::string(80, 't');
  fs::create_directories(longTemp);
  testing_support::setEnv("TMPDIR", longTemp.string());
  // The script logs the TMPDIR it was given, and adds "ours" only if that is an existing folder,
  // owned by the user it runs as and writable.
  stub("chromium", "echo \"$TMPDIR\" > \"$STUB_LOG/tmpdir\"\n"
                   "[ -d \"$TMPDIR\" ] && [ -O \"$TMPDIR\" ] && [ -w \"$TMPDIR\" ] && echo ours >> \"$STUB_LOG/tmpdir\"\n" +
                       writeSized);
  ASSERT_EQ(exportAs("\"x\"").status, 200);
  const std::string seen = readFile(logs / "tmpdir");
  const std::string folder = seen.substr(0, seen.find('\n'));
  EXPECT_EQ(seen, folder + "\nours\n");
  EXPECT_LE(folder.size(), 45u) << folder;  // room for the browser's socket path within 108 bytes
  EXPECT_FALSE(fs::exists(folder));  // removed after the run
}

TEST_F(PdfExport, TheSmallestUsableFileIs500Bytes) {
  // With 499 the stub writes 493 zero bytes and the 6-byte end marker. The file is complete apart
  // from its size, so the size alone makes it fail.
  stub("chromium", writeSized);
  ::setenv("PDF_SIZE", "499", 1);
  HttpReply failed = exportAs("\"x\"");
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(member(failed.body, "error"), pdfFailed);
  // Neither the temporary file nor the reserved name stays.
  EXPECT_TRUE(outputFiles().empty());

  ::setenv("PDF_SIZE", "500", 1);
  // The same name again must give x.pdf and not "x (2).pdf", which shows that the failed export
  // gave its name back.
  HttpReply saved = exportAs("\"x\"");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(member(saved.body, "path"), (output() / "x.pdf").string());
  EXPECT_EQ(outputFiles(), std::vector<std::string>{"x.pdf"});
  EXPECT_EQ(fs::file_size(output() / "x.pdf"), 500u);
  EXPECT_FALSE(busy());
}

TEST_F(PdfExport, NamesFallBackToTheTitleAndNeverReplaceAFile) {
  stub("chromium", writeSized);
  writeFile(output() / "Tolvik.pdf", "kept");
  // An empty name, one of slashes only, and one of spaces and dots only. Tolvik.pdf is already
  // taken, so the three exports get the numbers 2, 3 and 4.
  for (const char* name : {"\"\"", "\"///\"", "\" .. \""}) {
    HttpReply reply = exportAs(name);
    ASSERT_EQ(reply.status, 200) << reply.body;
  }
  EXPECT_EQ(readFile(output() / "Tolvik.pdf"), "kept");
  // A space sorts before a dot, so the numbered names come ahead of Tolvik.pdf.
  EXPECT_EQ(outputFiles(), (std::vector<std::string>{"Tolvik (2).pdf", "Tolvik (3).pdf", "Tolvik (4).pdf", "Tolvik.pdf"}));
}

TEST_F(PdfExport, WithoutABrowserTheReplyNamesEdgeAndNothingIsLeft) {
  // No stub was put in place, and that is what makes the browser missing here.
  HttpReply reply = exportAs("\"x\"");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(member(reply.body, "error"), noBrowser);
  EXPECT_TRUE(outputFiles().empty());
  EXPECT_FALSE(busy());
}

TEST_F(PdfExport, UnreadableBodiesLeaveTheBusyCountAlone) {
  stub("chromium", writeSized);
  // No body, a number as the name, and a number among the parts. Each must be refused before a
  // browser is started.
  for (const char* body : {"", "{\"name\":5}", "{\"parts\":[1]}"}) {
    HttpReply reply = server->api("/api/pdf", body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(member(reply.body, "error"), "המידע שנשלח לא תקין");
  }
  EXPECT_TRUE(calls("chromium").empty());
  EXPECT_TRUE(outputFiles().empty());
}

// Like Chromium, the stub hands over to a run that holds the profile and ends without printing.
TEST_F(PdfExport, ExportsUnderOneNameAtOnceTakeTurnsAndGetFilesOfTheirOwn) {
  // mkdir either creates the lock folder or fails, so one run at a time gets past it. A second run
  // on the same profile exits with 0 and prints nothing, so an export that didn't wait its turn
  // would end without a file. The 600 zero bytes lift the result over the 500 limit; it has no end
  // marker and is still accepted once the browser has ended.
  stub("chromium", findOutput +
                       "profile=\"$(printf '%s\\n' \"$@\" | sed -n 's/^--user-data-dir=//p')\"\n"
                       "mkdir -p \"$profile\"\n"
                       "mkdir \"$profile/SingletonLock\" 2>/dev/null || exit 0\n"
                       "sleep 0.4\n"
                       "printf '%s' \"$out\" > \"$out\"; head -c 600 /dev/zero >> \"$out\"\n"
                       "rmdir \"$profile/SingletonLock\"\n");
  std::vector<std::future<HttpReply>> replies;
  for (int i = 0; i < 3; ++i) replies.push_back(std::async(std::launch::async, [this] { return exportAs("\"same\""); }));
  // The winning run sleeps 0.4 seconds and the exports go one after another, so work is still
  // under way after 200 ms.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(busy());
  std::set<std::string> paths;
  for (auto& reply : replies) {
    HttpReply got = reply.get();
    ASSERT_EQ(got.status, 200) << got.body;
    // The stub put its output path at the head of the file. ".part.pdf" has 9 characters, hence
    // the path's size plus 9 below.
    std::string path = member(got.body, "path");
    // Each file holds what its own run wrote into its own temporary file.
    EXPECT_EQ(readFile(path).substr(0, path.size() + 9), path + ".part.pdf");
    paths.insert(path);
  }
  EXPECT_EQ(paths.size(), 3u);
  EXPECT_EQ(outputFiles(), (std::vector<std::string>{"same (2).pdf", "same (3).pdf", "same.pdf"}));
  EXPECT_FALSE(busy());
}

// Signal 0 sends nothing and only tests whether the process exists. Only ESRCH means gone: a
// refusal for lack of permission shows that it is still there.
bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  // An ended child of ours not yet reaped by its new parent counts as gone.
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may hold a ")" itself, so the last one is taken.
  // The state letter comes two places after it, as the Z in "(sleep) Z".
  auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

// Has no default PDF_SIZE, so tests here that use writeSized set it themselves.
class PrintPdf : public PrintTest {};

TEST_F(PrintPdf, ABrowserThatNeverEndsIsKilledWithItsChildrenAtTheLimit) {
  // Starts a "renderer", then a partial file, and hangs.
  stub("chromium", findOutput +
                       "sleep 600 & echo $! > \"$STUB_LOG/child\"\n"
                       "head -c 100 /dev/zero > \"$out\"\n"
                       "echo $$ > \"$STUB_LOG/browser\"\n"
                       "wait\n");
  const fs::path target = root / "out" / "x.pdf";
  fs::create_directories(target.parent_path());
  const auto start = std::chrono::steady_clock::now();
  // The stub ignores the address, so no page is needed. Only the 700 ms limit can end this run, as
  // the script waits on a child that sleeps for 600 seconds.
  tolvik::Status status = documents::printPDF("http://127.0.0.1:1/kit?job=1", target.string(), storage::printProfileDir(), 700ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->message, pdfFailed);
  EXPECT_GE(took, 700ms);
  EXPECT_LT(took, 5s);
  EXPECT_FALSE(fs::exists(target.string() + ".part.pdf"));
  EXPECT_FALSE(fs::exists(target));

  // The child has to be checked by itself, because killing only the browser would leave it
  // running. A killed process may take a moment to vanish, hence the polling for up to 5 seconds.
  for (const char* name : {"browser", "child"}) {
    pid_t pid = std::stoi(readFile(logs / name));
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!processGone(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(processGone(pid)) << name << " " << pid;
  }
}

TEST_F(PrintPdf, AFinishedFileEndsABrowserThatStaysRunning) {
  // exec puts sleep in the shell's place under the same process id, so the id logged just before
  // it is that of the process that stays running.
  stub("chromium", writeSized + "echo $$ > \"$STUB_LOG/browser\"\nexec sleep 600\n");
  ::setenv("PDF_SIZE", "2000", 1);
  const fs::path target = root / "x.pdf";
  const auto start = std::chrono::steady_clock::now();
  tolvik::Status status = documents::printPDF("http://127.0.0.1:1/", target.string(), storage::printProfileDir(), 60s);
  EXPECT_FALSE(status.has_value()) << status->message;
  // Far below both the 60-second limit and the 600-second sleep, so it was the finished file that
  // ended the run.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(fs::file_size(target), 2000u);
  // Checked once, without polling: the browser must be gone by the time printPDF returns.
  EXPECT_TRUE(processGone(std::stoi(readFile(logs / "browser"))));
  ::unsetenv("PDF_SIZE");
}

TEST_F(PrintPdf, ALeftoverTemporaryFileDoesNotPassForANewOne) {
  stub("chromium", "exit 0");
  const fs::path target = root / "x.pdf";
  // Large enough and closed by the end marker, so this file would pass as finished. The stub
  // writes nothing, so a success could only come from this leftover.
  writeFile(target.string() + ".part.pdf", std::string(2000, 'x') + "\n%%EOF\n");
  tolvik::Status status = documents::printPDF("http://127.0.0.1:1/", target.string(), storage::printProfileDir(), 10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->message, pdfFailed);
  EXPECT_FALSE(fs::exists(target.string() + ".part.pdf"));
}

TEST_F(PrintPdf, AFailedRenameKeepsTheTemporaryFileAndGivesTheSystemsMessage) {
  ::setenv("PDF_SIZE", "800", 1);
  stub("chromium", writeSized);
  const fs::path target = root / "taken";
  writeFile(target / "inside", "x");  // a folder that is not empty can't be renamed over
  tolvik::Status status = documents::printPDF("http://127.0.0.1:1/", target.string(), storage::printProfileDir(), 10s);
  ASSERT_TRUE(status.has_value());
  // Anything but the general failure text, since here the printing worked and only the rename
  // failed.
  EXPECT_NE(status->message, pdfFailed);
  EXPECT_FALSE(status->message.empty());
  // The full 800 bytes are still there, so a finished print is not lost with the failed rename.
  EXPECT_EQ(fs::file_size(target.string() + ".part.pdf"), 800u);
  ::unsetenv("PDF_SIZE");
}

}  // namespace
}  // namespace print_test
