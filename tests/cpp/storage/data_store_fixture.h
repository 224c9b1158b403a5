#pragma once
// The data document's tests: the backups folder of the private home, and forty days of backups.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "storage_fixture.h"

namespace storage_test {

class DataStoreTest : public StorageTest {
 protected:
  fs::path backups() const { return config() / "backups"; }
  fs::path backup(const std::string& day) const { return backups() / ("data-" + day + ".json"); }

  std::vector<std::string> backupFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(backups())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // 40 days of backups, 2026-01-01 to 2026-02-09.
  void seedFortyBackups() {
    for (int i = 0; i < 40; ++i) {
      char day[16];
      std::snprintf(day, sizeof day, "2026-%02d-%02d", i < 31 ? 1 : 2, i < 31 ? i + 1 : i - 30);
      writeFile(backup(day), "{\"day\":" + std::to_string(i) + "}");
    }
  }
};

}  // namespace storage_test
