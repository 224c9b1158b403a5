#pragma once
// Every call that is particular to the operating system. One implementation file per system;
// callers include only this header.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

namespace platform {

// ---- base locations (empty text when the system cannot name one) ----
std::string configBase();     // the user's configuration folder
std::string localDataBase();  // the user's local application-data folder
std::string documentsBase();  // the user's Documents folder
std::string homeDir();        // the user's home folder
std::string tempDir();        // the system's temporary folder, never empty

// ---- desktop calls: each starts a program and returns at once; failures are ignored ----
// The Chromium-family browser that opens application windows and makes PDF files; empty when none.
std::string edgePath();
// An application window on `address` with the profile folder `profileDir`; when no browser can be
// started and `fallback` is set, the address opens in the default browser instead.
void openApp(const std::string& address, int width, int height, bool fallback, const std::string& profileDir);
void openBrowser(const std::string& address);
void openFile(const std::string& path);
void selectInFolder(const std::string& path);
// A blocking message to the user (start-up failure only).
void messageBox(const std::string& text, const std::string& title);

// ---- a program that is waited for (the headless PDF run) ----
struct RunResult {
  bool started = false;
  bool timedOut = false;  // the limit passed and the program was killed with all it started
};
// Runs `program` with `args` (each one argument, no shell), output discarded, and waits until it
// ends or `limit` passes; at the limit it kills the program's whole process group. `finished` is
// asked about twice a second while waiting; when it says true the program is ended the same way
// and the run counts as finished.
RunResult runAndWait(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds limit, const std::function<bool()>& finished = {});

// ---- texts that name what this system has ----
// The two PDF failure messages: no browser that makes PDF files was found, and the browser made
// no PDF. Each points the user to "הדפסה" and to the print window's own PDF choice.
struct PdfMessages {
  std::string noBrowser;
  std::string failed;
};
PdfMessages pdfMessages();

// True when the process runs with the rights of the system's administrator.
bool runningAsAdmin();

// ---- durable files (the safe writer) ----
// Writes `content` to `path` (created or truncated, permission 0644) and flushes it to the disk
// before returning; the failure carries the system's message.
tolvik::Status writeFileDurably(const std::string& path, std::string_view content);
// Flushes a folder's entries to the disk, so that a rename inside it survives a power cut.
tolvik::Status syncFolder(const std::string& folder);

}  // namespace platform
