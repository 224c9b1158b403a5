/*
 * Checks what reaches the disk, and with which permissions, when the data file is damaged or its
 * folder is open to other accounts. The tests call the state and save routes of the shared
 * fixture, then inspect the files directly, relying on POSIX modes and symbolic links.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/day_key.h"
#include "data_revision_fixture.h"
#include "platform/failure_points.h"
#include "support/environment.h"

namespace storage_test {
namespace {

namespace fs = std::filesystem;

TEST_F(DataRevisionTest, TheDamagedCopyIsReadableByTheAccountAlone) {
  fs::create_directories(config());
  writeFile(config() / "data.json", "{damaged");
  platform::failNext(platform::FailurePoint::flush);
  // The save fails, yet the damaged text must already be set aside by then.
  EXPECT_EQ(save("{\"new\":1}", stateRevision()).kind, tolvik::Outcome::Kind::Failed);
  const fs::path aside = config() / ("data-damaged-" + tolvik::todayKey() + ".json");
  EXPECT_EQ(readFile(aside), "{damaged");
  // Compares the whole mode, so a single group or other bit fails the test.
  EXPECT_EQ(fs::status(aside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DataRevisionTest, NothingIsReadOrCopiedInAFallbackFolderThatIsNotPrivate) {
  // the configuration in Tolvik's folder under the temporary folder, which others may write to
  testing_support::setEnv("XDG_CONFIG_HOME", (root / "tmp").string());
  const fs::path fallback = root / "tmp" / "VorlenTolvik";
  fs::create_directories(fallback);
  fs::permissions(fallback, fs::perms(0777));
  writeFile(root / "secret", "{private");
  // The target doesn't parse, so following the link would show up as "damaged":true in the state.
  fs::create_symlink(root / "secret", fallback / "data.json");

  tolvik::Request request;
  request.method = "GET";
  request.path = "/api/state";
  const std::string state = table.at("/api/state").api(request).json;
  EXPECT_NE(state.find("\"data\":null"), std::string::npos) << state;
  EXPECT_NE(state.find("\"damaged\":false"), std::string::npos) << state;
  EXPECT_EQ(save("{\"new\":1}", "").kind, tolvik::Outcome::Kind::Failed);
  for (const auto& entry : fs::directory_iterator(fallback))
    EXPECT_EQ(entry.path().filename(), "data.json");  // no copy of what the link leads to
  EXPECT_EQ(readFile(root / "secret"), "{private");
}

}  // namespace
}  // namespace storage_test
