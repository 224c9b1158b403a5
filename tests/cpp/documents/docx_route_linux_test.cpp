// /api/docx: the saved file, its name, the opener, and the failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/docx_support.h"
#include "json/json.h"
#include "shell/route.h"
#include "storage/storage_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// The expected message when a request reads well but its document can't be built or saved.
// Unreadable requests get badInputMessage instead.
constexpr std::string_view docxFailed = "שמירת קובץ ה-Word לא הצליחה";

class DocxRoute : public storage_test::StorageTest {
 protected:
  // Calls the handler straight from a fresh route table, with no server in between. at() throws if
  // the route is not registered under this path.
  tolvik::Outcome post(std::string body) {
    tolvik::RouteTable table;
    tolvik::addDocxRoutes(table, tolvik::ServerContext{});
    tolvik::Request request;
    request.method = "POST";
    request.path = "/api/docx";
    request.body = std::move(body);
    return table.at("/api/docx").api(request);
  }

  // Uses the JSON writer rather than a handwritten string, so a path with characters that need
  // escaping still gives a well-formed expected reply.
  static std::string pathReply(const fs::path& path) {
    json::Writer out;
    out.beginObject().key("path").string(path.string()).endObject();
    return out.take();
  }

  // A missing folder gives an empty list, so "nothing saved" holds whether or not the handler
  // created it. Directory order is unspecified, hence the sort.
  std::vector<std::string> outputFiles() const {
    std::vector<std::string> names;
    if (fs::is_directory(output()))
      for (const auto& e : fs::directory_iterator(output())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DocxRoute, SavesTheDocumentOpensItAndRepliesWithItsPath) {
  tolvik::Outcome outcome = post(R"({"name":"רשימת בדיקה","doc":{"title":"T","credit":"C",
      "blocks":[{"t":"p","runs":[{"text":"שלום"}]}]}})");
  fs::path saved = output() / "רשימת בדיקה.docx";
  ASSERT_EQ(outcome.kind, tolvik::Outcome::Kind::Value) << outcome.message;
  EXPECT_EQ(outcome.json, pathReply(saved));
  auto entries = docx_test::unzipAll(saved);
  EXPECT_EQ(entries.size(), 7u);
  // The match starts at ">" so that attributes on the w:t element don't matter.
  EXPECT_THAT(docx_test::entry(entries, "word/document.xml"), HasSubstr(">שלום</w:t>"));
  EXPECT_THAT(docx_test::entry(entries, "docProps/core.xml"), HasSubstr("<dc:title>T</dc:title>"));
  // The mask drops the set-id and sticky bits, leaving the plain mode, which must be 0644: read
  // and write for the owner, read for the others.
  EXPECT_EQ(fs::status(saved).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  auto opened = awaitCalls("xdg-open");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], platform_test::Arguments{saved.string()});
}

TEST_F(DocxRoute, ASecondDocumentOfTheSameNameTakesTheNextFreeName) {
  ASSERT_EQ(post(R"({"name":"list","doc":{"title":"first"}})").kind, tolvik::Outcome::Kind::Value);
  // Kept before the second post, so that the comparison below shows the first file's bytes were
  // left alone.
  std::string first = platform_test::readFile(output() / "list.docx");
  tolvik::Outcome second = post(R"({"name":"list","doc":{"title":"second"}})");
  EXPECT_EQ(second.json, pathReply(output() / "list (2).docx"));
  EXPECT_EQ(platform_test::readFile(output() / "list.docx"), first);
  EXPECT_THAT(docx_test::entry(docx_test::unzipAll(output() / "list (2).docx"), "docProps/core.xml"),
              HasSubstr("<dc:title>second</dc:title>"));
}

TEST_F(DocxRoute, NamesThatLeaveNothingFallBackToTheProgramsTitle) {
  // The values are raw JSON, which is why null can stand among them: an empty name, one of
  // forbidden characters only, one of spaces and dots only, and no name.
  for (std::string name : {R"("")", R"("<>:|")", R"(" . . ")", "null"}) {
    // Without this the second round would find Tolvik.docx taken and get a numbered name.
    fs::remove_all(output());
    tolvik::Outcome outcome = post(R"({"name":)" + name + "}");
    EXPECT_EQ(outcome.json, pathReply(output() / "Tolvik.docx")) << name;
  }
  // With no "doc" at all the document is still whole: an empty body and an empty footer line.
  auto entries = docx_test::unzipAll(output() / "Tolvik.docx");
  EXPECT_THAT(docx_test::entry(entries, "word/document.xml"), HasSubstr("<w:body><w:sectPr>"));
  EXPECT_THAT(docx_test::entry(entries, "word/footer1.xml"), HasSubstr("<w:t xml:space=\"preserve\"></w:t>"));
  EXPECT_THAT(docx_test::entry(entries, "docProps/core.xml"), HasSubstr("<dc:title></dc:title>"));
}

TEST_F(DocxRoute, AnUnreadableRequestSavesNothing) {
  // Nothing at all, a cut-off object, an array in place of an object, a number as the name, a
  // fractional size and a width given as a string. The last two show that one wrong type deep
  // inside a run spoils the whole request.
  const char* bodies[] = {
      "",
      "{",
      "[1]",
      R"({"name":5})",
      R"({"doc":{"blocks":[{"t":"p","runs":[{"text":"x","size":1.5}]}]}})",
      R"({"doc":{"blocks":[{"t":"p","runs":[{"img":"x","w":"80"}]}]}})",
  };
  for (const char* body : bodies) {
    tolvik::Outcome outcome = post(body);
    EXPECT_EQ(outcome.kind, tolvik::Outcome::Kind::Failed) << body;
    EXPECT_EQ(outcome.message, tolvik::badInputMessage) << body;
  }
  // post() can't set bodyTooLarge, so this request is built by hand. Its body is valid JSON, which
  // leaves the flag as the only reason to refuse it.
  tolvik::RouteTable table;
  tolvik::addDocxRoutes(table, tolvik::ServerContext{});
  tolvik::Request tooLarge;
  tooLarge.method = "POST";
  tooLarge.body = R"({"name":"x"})";
  tooLarge.bodyTooLarge = true;
  EXPECT_EQ(table.at("/api/docx").api(tooLarge).message, tolvik::badInputMessage);
  EXPECT_THAT(outputFiles(), IsEmpty());
  EXPECT_THAT(callsAfterAPause("xdg-open"), IsEmpty());
}

// Padding each row to the widest turns this small request into 1,000 x 1,000 = 1,000,000 cells.
// The JSON itself reads well, so the failure carries the Word message and not the one for bad
// input.
TEST_F(DocxRoute, ATablePaddedPastTheBoundFailsAndWritesNothing) {
  // About 10 KB: one row of 1,000 cells and 999 rows of one.
  std::string wide, narrow;
  for (int i = 0; i < 1000; ++i) wide += std::string(i ? "," : "") + "{}";
  for (int i = 0; i < 999; ++i) narrow += ",[{}]";
  // The text before `wide` opens the list of rows and the first row, and the "]" after it closes
  // that row. Each narrow row brings its own comma and brackets.
  std::string body = R"({"name":"wide","doc":{"blocks":[{"t":"table","rows":[[)" + wide + "]" + narrow + "]}]}}";
  // The wide row's cells take 2,999 bytes and the narrow rows 4,995, so the request is small and
  // its byte size is no reason to refuse it.
  EXPECT_LT(body.size(), 11000u);
  tolvik::Outcome outcome = post(body);
  EXPECT_EQ(outcome.kind, tolvik::Outcome::Kind::Failed);
  EXPECT_EQ(outcome.message, docxFailed);
  EXPECT_THAT(outputFiles(), IsEmpty());
  EXPECT_THAT(callsAfterAPause("xdg-open"), IsEmpty());
}

TEST_F(DocxRoute, AnOutputFolderThatCannotBeWrittenGivesTheWordMessage) {
  // A regular file at the folder's own path blocks the save even for root, whom permission bits
  // would not stop.
  fs::create_directories(output().parent_path());
  platform_test::writeFile(output(), "a file where the folder belongs");
  tolvik::Outcome outcome = post(R"({"name":"x","doc":{"title":"t"}})");
  EXPECT_EQ(outcome.kind, tolvik::Outcome::Kind::Failed);
  EXPECT_EQ(outcome.message, docxFailed);
  EXPECT_THAT(callsAfterAPause("xdg-open"), IsEmpty());
}

}  // namespace
