#pragma once
// Every call that is particular to the operating system. One implementation file per system;
// callers include only this header.
#include <chrono>
#include <cstddef>
#include <cstdint>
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
// An application window on `address` with the profile folder `profileDir` (empty: the browser's
// own); when no browser can be started and `fallback` is set, the address opens in the default
// browser instead. Gives true when the browser (or, with `fallback`, the default browser's opener)
// was started; false when neither could be, or when there is no desktop to show a window on (on Linux: neither DISPLAY nor
// WAYLAND_DISPLAY is set; then nothing is started). Callers may ignore it; start-up tells the
// user the address when it is false.
bool openApp(const std::string& address, int width, int height, bool fallback, const std::string& profileDir);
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

// The arguments every run of the Chromium-family browser takes first on this system: on Linux
// "--no-sandbox" when running as root (Chromium refuses to start otherwise); none on Windows,
// where the browser's sandbox works for every user.
std::vector<std::string> browserLeadArguments();

// Raises the number of files the process may have open to the most the system allows it, and
// gives that number (0 when the system sets no such limit).
std::size_t raiseOpenFileLimit();

// ---- the reminder at log-in ----
// The running program's own file as an absolute path; empty when the system cannot say.
std::string selfPath();
// Starts `program` with `args` (each one argument, no shell) as a program of its own that outlives
// this one, and returns at once; true when it started.
bool startProgram(const std::string& program, const std::vector<std::string>& args);

// Writes a whole file safely: the storage layer's safe writer, handed in from above.
using FileWriter = std::function<tolvik::Status(const std::string& path, std::string_view content)>;
// Makes the system start `program --remind` whenever the user logs in (`on`), or no longer. On Linux
// an XDG autostart entry, written with `write`; on Windows the value "Tolvik" of the user's Run key.
// Turning off what is not on succeeds. A failure carries the system's message.
tolvik::Status setLoginStart(bool on, const std::string& program, const FileWriter& write);

// One notification of the system with an action; a click on the notification counts as the action.
struct Notice {
  std::string title;
  std::string text;    // the first line
  std::string detail;  // the second line; may be empty
  std::string action;  // the action's label
  std::string_view iconPng;  // the logo, as PNG bytes
  std::string iconFolder;    // a folder of ours where the logo may be kept as a file
  std::function<void()> shown;  // called once the system has taken the notice, before the wait
};
enum class NoticeEnd { notShown, ended, acted };
// Shows the notice and waits, at most `wait`, for the user to take its action or dismiss it. Gives
// notShown when the system has no notification service (nothing is shown then).
NoticeEnd showNotice(const Notice& notice, std::chrono::milliseconds wait);

// ---- the loopback listener ----
// Sets the options of a listening socket (the system's handle) before it is bound, such that the
// bind fails while another socket listens on the same address and port (the single-instance check
// depends on it) and, where the system allows that safely, succeeds while old connections linger.
tolvik::Status prepareListener(std::uintptr_t socket);

// ---- the maker's site ----
// GET `address` (http or https) with "Cache-Control: no-cache" as the only header of our own; certificates checked; redirects followed (http/https only); the whole exchange within `timeLimitMs`; a body longer than `maxBytes` fails (the transfer stops). Gives the body on status 200, else a failure with a short English reason.
tolvik::Result<std::string> httpGet(const std::string& address, long timeLimitMs, std::size_t maxBytes);

// ---- durable files (the safe writer and the reserved names of saved files) ----
// Paths are UTF-8. Each failure carries the system's own message.

enum class Flush { no, toDisk };

// Creates `path` as a new regular file (permission 0644 where the system has such bits) holding
// `content`. Fails when anything at all already stands at that name: a file, a folder, or a link,
// which is never followed (not even a dangling one). With Flush::toDisk the bytes are on the disk
// before it returns.
tolvik::Status writeNewFile(const std::string& path, std::string_view content, Flush flush);

// Removes the file or link `path` (a link itself, never what it names). Success when nothing stands
// there; a failure when it can't be removed or is a folder, which is never removed.
tolvik::Status removeFile(const std::string& path);

// Renames the file `from` over `to`, replacing the file that stands there, in one step: a reader of
// `to` sees the old file or the new one, never neither.
tolvik::Status renameOver(const std::string& from, const std::string& to);

// Flushes a folder's entries to the disk, so that a rename inside it survives a power cut.
tolvik::Status syncFolder(const std::string& folder);

// The file that `path` finally names when it is a link: links to links are followed, and a relative
// link is taken from the folder that holds it. `path` itself when it is no link or does not exist;
// the target of the last link when that target does not exist. Only the last step of the path is
// resolved. Fails on a loop of links.
tolvik::Result<std::string> linkTarget(const std::string& path);

// Makes `folder` private to the current user: creates it (its parent must exist) so that only this
// user may read, write or enter it; or, when something already stands there, succeeds only when it
// is a real folder (no link) that belongs to this user and that no other user may write to.
tolvik::Status makePrivateFolder(const std::string& folder);

}  // namespace platform
