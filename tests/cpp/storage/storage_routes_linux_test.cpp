/*
 * Runs the storage routes from request body to files on disk and desktop calls, with no server
 * between: the fixture fills a route table, and a helper hands a made-up request straight to a
 * route's handler. The private home decides where files land, under config() for the stored state
 * and output() for saved files. Programs started by a route may record their call after the reply
 * is in, so desktop calls are polled for. The revision number and the side-thread setting belong
 * to the whole process, so tests cut the one out and put the other back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/side_task.h"
#include "shell/route.h"
#include "storage/data_store.h"
#include "storage/prefs.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

class StorageRoutesTest : public StorageTest {
 protected:
  // The base set-up comes first, as it points the environment into the fresh home before the
  // routes are added.
  void SetUp() override {
    StorageTest::SetUp();
    tolvik::addStorageRoutes(table, tolvik::ServerContext{});
  }

  // ADD_FAILURE is used because a fatal assertion needs a function that returns nothing; the
  // failed outcome lets the test go on to its own checks.
  tolvik::Outcome call(const std::string& route, const std::string& body = "", bool tooLarge = false) {
    tolvik::Request request;
    request.method = "POST";
    request.path = route;
    request.body = body;
    request.bodyTooLarge = tooLarge;
    auto found = table.find(route);
    if (found == table.end()) {
      ADD_FAILURE() << "no route " << route;
      return tolvik::Outcome::failed("no route");
    }
    return found->second.api(request);
  }

  // A failed ASSERT in this helper leaves only the helper, and the test that called it goes on.
  static void expectValue(const tolvik::Outcome& outcome, const std::string& json) {
    ASSERT_EQ(outcome.kind, tolvik::Outcome::Kind::Value) << outcome.message;
    EXPECT_EQ(outcome.json, json);
  }
  // The state object without its "revision" member, which this process's earlier saves have moved.
  static void expectState(const tolvik::Outcome& outcome, const std::string& json) {
    ASSERT_EQ(outcome.kind, tolvik::Outcome::Kind::Value) << outcome.message;
    std::string text = outcome.json;
    std::size_t at = text.find(",\"revision\":");
    ASSERT_NE(at, std::string::npos) << text;
    // The search starts after the comma at `at`, so it finds the one that ends the number: in
    // `},"revision":7,"version"` the part `,"revision":7` is cut. The member must have another one
    // after it.
    std::size_t end = text.find(',', at + 1);
    text.erase(at, end - at);
    EXPECT_EQ(text, json);
  }
  // A route that succeeds with nothing to tell gives the kind None, not an empty value.
  static void expectOk(const tolvik::Outcome& outcome) {
    EXPECT_EQ(outcome.kind, tolvik::Outcome::Kind::None) << outcome.message;
  }
  static void expectFailure(const tolvik::Outcome& outcome, const std::string& message) {
    ASSERT_EQ(outcome.kind, tolvik::Outcome::Kind::Failed);
    EXPECT_EQ(outcome.message, message);
  }

  // The "path" of a saved file's reply.
  static std::string savedPath(const tolvik::Outcome& outcome) {
    std::string path;
    // The field is bound to `path`, and decoding fills it in. A reply of another kind is recorded
    // as a failure, and the test goes on with whatever path was decoded.
    const json::Fields fields{{"path", path}};
    EXPECT_EQ(outcome.kind, tolvik::Outcome::Kind::Value) << outcome.message;
    EXPECT_TRUE(json::decode(outcome.json, fields));
    return path;
  }

  // The desktop calls about this test's own files (a call started by an earlier test may land late).
  std::vector<platform_test::Arguments> desktopCalls(size_t count) const {
    std::vector<platform_test::Arguments> mine;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The log is read at least once, and again every 10 ms until `count` calls are there or ten
    // seconds have passed. With a count of 0 it returns after the first look.
    do {
      mine.clear();
      for (const auto& call : calls("xdg-open")) {
        if (call.size() == 1 && call[0].rfind(root.string(), 0) == 0) mine.push_back(call);
      }
      if (mine.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return mine;
  }

  std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

  tolvik::RouteTable table;
};

TEST_F(StorageRoutesTest, RegistersEveryStorageRoute) {
  for (const char* route : {"/api/state", "/api/accept", "/api/draft", "/api/data", "/api/backups", "/api/backupread",
                            "/api/backupfile", "/api/csv", "/api/textfile", "/api/folder"}) {
    EXPECT_EQ(table.count(route), 1u) << route;
  }
}

TEST_F(StorageRoutesTest, StateAtFirstRunThenAfterSaves) {
  expectState(call("/api/state"), "{\"data\":null,\"docs\":" + quoted(output()) +
                                      ",\"draft\":null,\"folder\":\"Tolvik\",\"prefs\":{\"accepted\":false},"
                                      "\"version\":\"1.0.0\",\"damaged\":false}");
  EXPECT_FALSE(fs::exists(output())) << "the output folder is made when a file is first saved there";

  expectOk(call("/api/accept"));
  // The spaces before the value and the text after it are dropped; the spacing inside the value
  // must reach the file unchanged.
  expectOk(call("/api/data", "  {\"people\": [ {\"name\": \"a<b\"} ] }  trailing"));
  expectOk(call("/api/draft", "[1, 2]"));
  EXPECT_EQ(readFile(config() / "data.json"), "{\"people\": [ {\"name\": \"a<b\"} ] }");
  // The draft's file keeps its space too, but the state below gives the draft as [1,2], so only
  // the data goes out with its own spacing.
  EXPECT_EQ(readFile(config() / "draft.json"), "[1, 2]");
  EXPECT_EQ(readFile(config() / "prefs.json"), "{\n \"accepted\": true\n}");
  // the stored text goes out as it is, neither compacted nor escaped again
  expectState(call("/api/state"), "{\"data\":{\"people\": [ {\"name\": \"a<b\"} ] },\"docs\":" + quoted(output()) +
                                      ",\"draft\":[1,2],\"folder\":\"Tolvik\",\"prefs\":{\"accepted\":true},"
                                      "\"version\":\"1.0.0\",\"damaged\":false}");

  // Written past the route, which would refuse it. The state then gives null data and sets the
  // damaged flag, while the draft and preferences still come through.
  writeFile(config() / "data.json", "{damaged");
  expectState(call("/api/state"), "{\"data\":null,\"docs\":" + quoted(output()) +
                                      ",\"draft\":[1,2],\"folder\":\"Tolvik\",\"prefs\":{\"accepted\":true},"
                                      "\"version\":\"1.0.0\",\"damaged\":true}");
}

TEST_F(StorageRoutesTest, DataAndDraftKeepAnyJsonValueAndRefuseBadBodies) {
  for (std::string value : {"\"text\"", "42", "[ 1 ,2 ]", "null", "{\"a\":\"\\u05d0\"}"}) {
    expectOk(call("/api/data", value));
    EXPECT_EQ(readFile(config() / "data.json"), value);
  }
  // The last value of the loop above; each refused body must leave it in place.
  const std::string kept = readFile(config() / "data.json");
  for (std::string bad : {"", "   ", "{\"a\":", "nul", "'x'"}) {
    expectFailure(call("/api/data", bad), "המידע שנשלח לא תקין");
    expectFailure(call("/api/draft", bad), "המידע שנשלח לא תקין");
  }
  // The body is valid JSON, so only the too-large flag can cause this refusal.
  expectFailure(call("/api/data", "{}", true), "המידע שנשלח לא תקין");
  EXPECT_EQ(readFile(config() / "data.json"), kept);
  EXPECT_FALSE(fs::exists(config() / "draft.json"));
}

TEST_F(StorageRoutesTest, DataSaveFailureHasTheSaveMessage) {
  // With a plain file where a folder is needed, nothing can be made below it. The data route
  // answers with its fixed message, the other two with the system's text.
  writeFile(home / "config", "a file where the configuration folder should be");
  expectFailure(call("/api/data", "{}"), "השמירה לא הצליחה");
  tolvik::Outcome draft = call("/api/draft", "{}");
  ASSERT_EQ(draft.kind, tolvik::Outcome::Kind::Failed);
  EXPECT_EQ(draft.message, "Not a directory");  // the system's own message
  tolvik::Outcome accept = call("/api/accept");
  ASSERT_EQ(accept.kind, tolvik::Outcome::Kind::Failed);
  EXPECT_EQ(accept.message, "Not a directory");
}

TEST_F(StorageRoutesTest, BackupsAreListedNewestFirstAndReadBack) {
  writeFile(config() / "backups" / "data-2026-01-01.json", "{\"a\": [1,\n 2]}");
  writeFile(config() / "backups" / "data-2026-01-02.json", "[]");
  writeFile(config() / "backups" / "other.json", "{}");
  // Sizes are bytes in the file, line break included: 14 for the first backup, 2 for `[]`.
  // other.json isn't listed, as its name holds no day.
  expectValue(call("/api/backups"), "[{\"day\":\"2026-01-02\",\"size\":2},{\"day\":\"2026-01-01\",\"size\":14}]");
  // The key is matched without regard to case, and the backup comes back compacted, unlike the
  // stored data in the state.
  expectValue(call("/api/backupread", "{\"Day\":\"2026-01-01\"}"), "{\"a\":[1,2]}");
  // No record, a wrong type, a malformed day and a well-formed day with no backup all get the same
  // answer.
  for (std::string body : {"", "[]", "{\"day\":5}", "{\"day\":\"2026-1-01\"}", "{\"day\":\"2026-01-03\"}"}) {
    expectFailure(call("/api/backupread", body), "לא נמצא");
  }
  expectFailure(call("/api/backupread", "{\"day\":\"2026-01-01\"}", true), "לא נמצא");
}

TEST_F(StorageRoutesTest, EmptyBackupFolderListsNothing) { expectValue(call("/api/backups"), "[]"); }

TEST_F(StorageRoutesTest, BackupFileHoldsTheDataTextAndIsShown) {
  const std::string data = "{ \"people\" : [],\n \"items\": [ ] }";
  ASSERT_FALSE(fs::exists(output()));
  std::string first = savedPath(call("/api/backupfile", "{\"name\":\"גיבוי: 2026/01\",\"data\":" + data + "}"));
  // The colon and the space after it become one space, and so does the slash. The same name used
  // again gets " (2)" before the extension.
  EXPECT_EQ(first, (output() / "גיבוי 2026 01.tolvik").string());
  EXPECT_EQ(readFile(first), data);
  std::string second = savedPath(call("/api/backupfile", "{\"name\":\"גיבוי: 2026/01\",\"data\":" + data + "}"));
  EXPECT_EQ(second, (output() / "גיבוי 2026 01 (2).tolvik").string());
  // No file manager answers over D-Bus here, so the folder is opened instead.
  auto shown = desktopCalls(2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], platform_test::Arguments{output().string()});
}

// The file manager's answer (a D-Bus call that may take seconds) is waited for beside the route, on
// a thread of the worker pool, and not on a thread of its own: the reply comes first.
TEST_F(StorageRoutesTest, SavedFilesAreShownBesideTheRouteOnThePool) {
  stub("gdbus");
  std::vector<std::function<void()>> handed;
  // The tasks are only collected here, so the test decides when they run.
  tolvik::setSideThreads([&handed](std::function<void()> task) { handed.push_back(std::move(task)); });
  const std::string backup = savedPath(call("/api/backupfile", R"({"name":"b","data":{}})"));
  const std::string calendar = savedPath(call("/api/textfile", R"({"name":"c","ext":".ics","text":"x"})"));
  // Reset before the test ends, because the collector holds a reference to the local `handed`.
  tolvik::setSideThreads(nullptr);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_TRUE(calls("gdbus").empty()) << "asked before the pool ran it";
  // Run on this thread; the calls are read right after, so each task must have waited for its
  // program to record.
  for (auto& task : handed) task();
  std::vector<std::string> asked;
  // The ninth argument holds the list of file URIs. The calls come in no set order, hence the
  // sort; b.tolvik sorts before c.ics.
  for (const auto& call : calls("gdbus")) asked.push_back(call.at(8));
  std::sort(asked.begin(), asked.end());
  // (the test's folders have plain names, which the URI keeps as they are)
  EXPECT_EQ(asked, (std::vector<std::string>{"['file://" + backup + "']", "['file://" + calendar + "']"}));
  EXPECT_TRUE(calls("xdg-open").empty()) << "the file manager answered";
}

TEST_F(StorageRoutesTest, CsvFileBeginsWithTheByteOrderMarkAndIsOpened) {
  // With no name the file is called Tolvik, and an empty text still gives the three bytes of the
  // mark. The name "**" below has nothing usable left, so it falls back to Tolvik as well and
  // becomes "Tolvik (2)".
  std::string path = savedPath(call("/api/csv", "{\"text\":\"\"}"));
  EXPECT_EQ(path, (output() / "Tolvik.csv").string());
  EXPECT_EQ(readFile(path), "\xEF\xBB\xBF");
  std::string withText = savedPath(call("/api/csv", "{\"name\":\"**\",\"text\":\"a,b\\r\\nג,ד\\n\"}"));
  EXPECT_EQ(withText, (output() / "Tolvik (2).csv").string());
  EXPECT_EQ(readFile(withText), "\xEF\xBB\xBF" "a,b\r\nג,ד\n");
  auto opened = desktopCalls(2);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE((opened[0] == platform_test::Arguments{path}) || (opened[1] == platform_test::Arguments{path}));
}

TEST_F(StorageRoutesTest, TextFileAcceptsOnlyCalendarFilesUpToTheLimit) {
  // The extension must be exactly ".ics": capitals, spaces around it or a missing dot are refused.
  for (std::string ext : {".ICS", " .ics", ".ics ", ".txt", "", "ics"}) {
    expectFailure(call("/api/textfile", "{\"name\":\"c\",\"ext\":\"" + ext + "\",\"text\":\"x\"}"), "סוג קובץ לא נתמך");
  }
  // 4194304 bytes is 4 MiB: that length is accepted, and one byte more gets the same message as a
  // wrong extension.
  std::string atLimit(4194304, 'a'), overLimit(4194305, 'a');
  expectFailure(call("/api/textfile", "{\"ext\":\".ics\",\"text\":\"" + overLimit + "\"}"), "סוג קובץ לא נתמך");
  EXPECT_TRUE(!fs::exists(output()) || fs::is_empty(output()));

  std::string path = savedPath(call("/api/textfile", "{\"name\":\"לוח\",\"ext\":\".ics\",\"text\":\"" + atLimit + "\"}"));
  EXPECT_EQ(path, (output() / "לוח.ics").string());
  // The size equals the text's length, so no byte order mark is added to calendar files.
  EXPECT_EQ(fs::file_size(path), 4194304u);
}

TEST_F(StorageRoutesTest, SavedFileRoutesRefuseBadRecords) {
  for (const char* route : {"/api/backupfile", "/api/csv", "/api/textfile"}) {
    for (std::string bad : {"", "[]", "\"name\"", "{\"name\":5}", "{\"name\":[]}"}) {
      SCOPED_TRACE(std::string(route) + " " + bad);
      expectFailure(call(route, bad), "המידע שנשלח לא תקין");
    }
  }
  expectFailure(call("/api/csv", "{}", true), "המידע שנשלח לא תקין");
}

TEST_F(StorageRoutesTest, SavedFileFailsWithTheSaveMessageWhenTheOutputFolderCannotBeMade) {
  writeFile(home / "Documents", "a file where the Documents folder should be");
  expectFailure(call("/api/csv", "{\"text\":\"a\"}"), "השמירה לא הצליחה");
  expectFailure(call("/api/backupfile", "{\"data\":{}}"), "השמירה לא הצליחה");
  expectFailure(call("/api/textfile", "{\"ext\":\".ics\",\"text\":\"a\"}"), "השמירה לא הצליחה");
  // desktopCalls(0) looks only once, so an opener started by mistake is given time to record its
  // call first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(desktopCalls(0).empty());
}

TEST_F(StorageRoutesTest, ConcurrentSavesUnderOneNameGetTheirOwnFiles) {
  constexpr int savers = 12;
  // Sized before the threads start, so each thread writes only its own element and no lock is
  // needed.
  std::vector<std::string> paths(savers);
  std::vector<std::thread> threads;
  for (int i = 0; i < savers; ++i) {
    threads.emplace_back([&, i] {
      tolvik::Request request;
      request.body = "{\"name\":\"list\",\"text\":\"" + std::to_string(i) + "\"}";
      tolvik::Outcome outcome = table.at("/api/csv").api(request);
      if (outcome.kind == tolvik::Outcome::Kind::Value) paths[i] = savedPath(outcome);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < savers; ++i) {
    ASSERT_FALSE(paths[i].empty());
    // Each saver wrote its own number, so two savers given one path would fail here for at least
    // one of them.
    EXPECT_EQ(readFile(paths[i]), "\xEF\xBB\xBF" + std::to_string(i));
  }
}

TEST_F(StorageRoutesTest, FolderRouteCreatesAndOpensTheOutputFolder) {
  ASSERT_FALSE(fs::exists(output()));
  expectOk(call("/api/folder"));
  EXPECT_TRUE(fs::is_directory(output()));
  auto opened = desktopCalls(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], platform_test::Arguments{output().string()});
}

// Terms accepted through the route while announcements are closed and the preferences read, at once.
TEST_F(StorageRoutesTest, AcceptRacingAdSeenStyleUpdatesLosesNothing) {
  constexpr int closers = 6, perCloser = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < closers; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < perCloser; ++i) {
        // The keys can't collide while perCloser stays at 100 or below: closer 2 adds n200 to
        // n219. All 6 * 20 = 120 must be there at the end, so one lost update shows in the count.
        EXPECT_FALSE(storage::updatePrefs([&](storage::Prefs& p) { p.seen["n" + std::to_string(t * 100 + i)] = true; }));
      }
    });
  }
  threads.emplace_back([this] {
    for (int i = 0; i < 20; ++i) call("/api/accept");
  });
  threads.emplace_back([] {
    // The results are dropped; these reads are there to overlap the writes.
    for (int i = 0; i < 50; ++i) storage::readPrefs();
  });
  for (auto& thread : threads) thread.join();
  storage::Prefs prefs = storage::readPrefs();
  EXPECT_TRUE(prefs.accepted);
  EXPECT_EQ(prefs.seen.size(), static_cast<size_t>(closers * perCloser));
}

}  // namespace
}  // namespace storage_test
