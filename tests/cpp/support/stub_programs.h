#pragma once
// Test support for the platform layer: a temporary folder of stub programs that stands alone on
// PATH, each stub recording its arguments; the environment is put back after each test. The stubs
// are shell scripts: on Windows nothing runs them, and the folder only keeps the tests apart.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/environment.h"
#include "support/outside_programs.h"

namespace platform_test {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

class StubPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base folders of both systems, so that a fixture may point either system's at its own.
    for (const char* name : {"PATH", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR", "DISPLAY",
                             "WAYLAND_DISPLAY", "STUB_LOG", "APPDATA", "LOCALAPPDATA", "USERPROFILE", "TEMP", "TMP"}) {
      savedEnvironment.emplace_back(name, testing_support::getEnv(name));
    }
    root = testing_support::freshTempDir("p-");
    ASSERT_FALSE(root.empty());
    bin = root / "bin";
    logs = root / "logs";
    fs::create_directories(bin);
    fs::create_directories(logs);
    // Readable by every user, for the case that runs as an ordinary user.
    fs::permissions(root, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    fs::permissions(logs, fs::perms::all);
    testing_support::setEnv("PATH", bin.string());
    testing_support::setEnv("STUB_LOG", logs.string());
  }

  void TearDown() override {
    for (const auto& [name, value] : savedEnvironment) {
      if (value) testing_support::setEnv(name, *value);
      else testing_support::unsetEnv(name);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // A stub that records its arguments (one call file per run), then runs `body` (sh).
  fs::path stub(const std::string& name, const std::string& body = "") {
    fs::path path = bin / name;
    writeFile(path,
              "#!/bin/sh\n"
              "PATH=/usr/bin:/bin\n"
              "call=\"$STUB_LOG/" + name + ".$$\"\n"
              "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$call.tmp\"\n"
              "mv \"$call.tmp\" \"$call.call\"\n" +
                  body + "\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return path;
  }

  // The recorded calls of the stub `name`, in no particular order.
  std::vector<Arguments> calls(const std::string& name) const {
    std::vector<Arguments> found;
    for (const auto& entry : fs::directory_iterator(logs)) {
      std::string file = entry.path().filename().string();
      // "<name>.<pid>.call"
      if (file.rfind(name + ".", 0) != 0 || entry.path().extension() != ".call") continue;
      std::string pid = file.substr(name.size() + 1, file.size() - name.size() - 1 - 5);
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      Arguments args;
      std::string text = readFile(entry.path()), arg;
      for (char c : text) {
        if (c == '\0') {
          args.push_back(arg);
          arg.clear();
        } else {
          arg += c;
        }
      }
      found.push_back(args);
    }
    return found;
  }

  // Waits until the stub `name` has recorded `count` calls (started programs are not waited for).
  std::vector<Arguments> awaitCalls(const std::string& name, size_t count = 1,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto found = calls(name);
    while (found.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      found = calls(name);
    }
    return found;
  }

  // Lets a program that should not run have its chance to, then gives its calls.
  std::vector<Arguments> callsAfterAPause(const std::string& name) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return calls(name);
  }

  fs::path root, bin, logs;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment;
};

}  // namespace platform_test
