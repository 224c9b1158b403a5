#include "documents/pdf.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/browser_temp.h"
#include "platform/paths.h"
#include "platform/desktop.h"
#include "platform/durable_files.h"
#include "platform/processes.h"

namespace documents {

namespace fs = std::filesystem;

namespace {

// A second browser started on a profile that is in use hands its work to the first and ends
// without printing, so runs on the profile "print" take turns. The server's export lane already
// gives /api/pdf one run at a time; the lock keeps every other caller in turn as well.
std::mutex printProfileLock;  // guards the browser profile "print"

constexpr std::string_view endMarker = "%%EOF";

// True when `path` holds a whole PDF: big enough, and its last bytes (trailing white space
// aside) are the end-of-file marker.
bool looksComplete(const fs::path& path, std::uintmax_t size) {
  if (size < smallestPDF) return false;
  std::ifstream in(path, std::ios::binary);
  constexpr std::streamoff tail = 64;
  in.seekg(-tail, std::ios::end);
  std::string last(tail, '\0');
  if (!in.read(last.data(), tail)) return false;
  auto end = last.find_last_not_of(" \t\r\n");
  return end != std::string::npos && end + 1 >= endMarker.size() &&
         last.compare(end + 1 - endMarker.size(), endMarker.size(), endMarker) == 0;
}

// Some browser versions write the PDF and then stay running. Asked twice a second while the
// browser runs: true once the file is complete and has kept its size since the last look.
struct FinishedFile {
  fs::path path;
  std::optional<std::uintmax_t> lastSize;

  bool operator()() {
    std::error_code error;
    std::uintmax_t size = fs::file_size(path, error);
    if (error) {
      lastSize.reset();
      return false;
    }
    bool steady = lastSize == size;
    lastSize = size;
    return steady && looksComplete(path, size);
  }
};

std::vector<std::string> browserArguments(const std::string& profile, const std::string& partial,
                                          const std::string& address) {
  std::vector<std::string> args;
  // What this system's browser needs first, so the address stays the last argument.
  args = platform::browserLeadArguments();
  args.insert(args.end(), {"--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
                           "--user-data-dir=" + profile, "--run-all-compositor-stages-before-draw",
                           "--virtual-time-budget=8000", "--print-to-pdf=" + partial, address});
  return args;
}

}  // namespace

tolvik::Status printPDF(const std::string& address, const std::string& target, const std::string& profile,
                        std::chrono::milliseconds limit) {
  const std::string browser = platform::edgePath();
  if (browser.empty()) return tolvik::Failure{platform::pdfMessages().noBrowser};

  const std::string partial = target + ".part.pdf";
  if (profile.empty()) return tolvik::Failure{platform::pdfMessages().failed};  // no profile of our own
  std::error_code ignored;
  {
    std::lock_guard<std::mutex> hold(printProfileLock);
    // A leftover of an earlier failed run would pass for this run's finished file.
    fs::remove(platform::pathFromUtf8(partial), ignored);
    // The limit starts with the run itself, so waiting for another export does not use it up.
    const platform::BrowserTemp temporary;
    platform::runAndWait(browser, browserArguments(profile, partial, address), limit,
                         FinishedFile{platform::pathFromUtf8(partial), {}}, temporary.environment());
  }

  // The exit status says nothing: the file alone tells whether the page was printed.
  std::error_code error;
  std::uintmax_t size = fs::file_size(platform::pathFromUtf8(partial), error);
  if (error || size < smallestPDF) {
    fs::remove(platform::pathFromUtf8(partial), ignored);
    return tolvik::Failure{platform::pdfMessages().failed};
  }
  return platform::renameOver(partial, target);
}

}  // namespace documents
