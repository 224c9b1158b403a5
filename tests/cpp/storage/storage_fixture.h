#pragma once
// A private home for each storage test: the base folders of both systems (HOME, the XDG folders
// and TMPDIR; APPDATA, LOCALAPPDATA, USERPROFILE and TEMP) point into a fresh temporary folder, and
// the desktop's opener is a stub that records what it was asked to show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/stub_programs.h"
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
    for (const char* name : {"HOME", "USERPROFILE"}) testing_support::setEnv(name, home.string());
    for (const char* name : {"XDG_CONFIG_HOME", "APPDATA"}) testing_support::setEnv(name, (home / "config").string());
    for (const char* name : {"XDG_DATA_HOME", "LOCALAPPDATA"}) testing_support::setEnv(name, (home / "data").string());
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) testing_support::setEnv(name, (root / "tmp").string());
    testing_support::unsetEnv("DISPLAY");
    testing_support::unsetEnv("WAYLAND_DISPLAY");
    stub("xdg-open");
  }

  fs::path config() const { return home / "config" / "VorlenTolvik"; }
  fs::path output() const { return home / "Documents" / "Tolvik"; }

  fs::path home;
};

}  // namespace storage_test
