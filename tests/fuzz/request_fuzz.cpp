// The request path from raw HTTP bytes to the reply: the front door with its guards and every
// route, without a socket. Runs in a private home with no programs on PATH (and, as
// scripts/test.sh runs it, without a network), so routes write only into that home and start
// nothing.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/http_message.h"
#include "shell/page.h"
#include "shell/routes.h"

namespace {

constexpr std::string_view serverAddr = "127.0.0.1:47955";
constexpr std::string_view token = "0123456789abcdef0123456789abcdef0123456789abcdef";
std::string home;

const tolvik::FrontDoor& door() {
  static const tolvik::FrontDoor built = [] {
    tolvik::ServerContext context;
    context.serverAddr = std::string(serverAddr);
    context.runToken = std::string(token);
    context.texts = tolvik::builtInTexts();
    return tolvik::handler(context, [] {});
  }();
  return built;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string folder = (std::filesystem::temp_directory_path() / "tolvik-request-fuzz-XXXXXX").string();
  if (!::mkdtemp(folder.data())) std::abort();
  home = folder;
  for (const char* dir : {"/bin", "/config", "/data", "/tmp"}) std::filesystem::create_directories(home + dir);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ::setenv("TMPDIR", (home + "/tmp").c_str(), 1);
  ::setenv("PATH", (home + "/bin").c_str(), 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  // /api/print and /api/folder hand work beside the reply (a browser window, the file manager)
  // that outlives the input and would start programs on the fuzzing machine. Their bodies are
  // read as those of /api/pdf and /api/state are. (/api/quit's end follows its reply on a
  // server's timer, which answerBytes has not.)
  for (std::string_view detached : {"print", "folder"})
    if (raw.find(detached) != std::string_view::npos) return 0;
  const std::string replies = tolvik::answerBytes(door(), raw, 1 << 20);
  if (!replies.empty() && replies.rfind("HTTP/1.", 0) != 0) std::abort();
  // Nothing passes the guards without our own host, and no /api/ route answers without the token.
  const bool ours = raw.find(serverAddr) != std::string_view::npos;
  const bool admitted = replies.find("HTTP/1.1 403") == std::string::npos && replies.find("HTTP/1.0 403") == std::string::npos;
  if (!replies.empty() && admitted && !ours) std::abort();
  if (replies.find("Content-Type: application/json") != std::string::npos && raw.find(token) == std::string_view::npos)
    std::abort();

  // Saved files would pile up under ever higher numbers.
  static int runs = 0;
  if (++runs % 1000 == 0) {
    std::error_code ignored;
    std::filesystem::remove_all(home + "/Documents", ignored);
  }
  return 0;
}
