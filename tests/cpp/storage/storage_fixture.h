#pragma once
// A private home for each storage test: HOME, the XDG folders and TMPDIR point into a fresh
// temporary folder, and the desktop's opener is a stub that records what it was asked to show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform_linux/stub_programs.h"
#include "storage/folders.h"

namespace storage_test {

namespace fs = std::filesystem;
using platform_test::readFile;
using platform_test::writeFile;

class StorageTest : public platform_test::StubPrograms {
 protected:
  void SetUp() override {
    StubPrograms::SetUp();
    home = root / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    stub("xdg-open");
  }

  fs::path config() const { return home / "config" / "VorlenTolvik"; }
  fs::path output() const { return home / "Documents" / "Tolvik"; }

  fs::path home;
};

}  // namespace storage_test
