// Whole packages: the parts, their order and container form, read back with independent readers,
// and one document rendered by LibreOffice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "documents/docx.h"
#include "documents/docx_support.h"

namespace {

using namespace docx_test;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Builds whole packages with makeDocx, writes them to a temporary folder, unzips them and compares
// the parts with exact text or fragments. This list is the fixed start of each package in its
// required order; picture parts follow it. The fixture's build leaves the path of its file behind,
// and both the Python check and the LibreOffice conversion read that path, so build has to run
// first. Tests of failures and of parallel builds call makeDocx directly, since build reports a
// failed package as a test failure.
const std::vector<std::string> partNames = {
    "[Content_Types].xml", "_rels/.rels",      "word/_rels/document.xml.rels", "word/document.xml",
    "word/styles.xml",     "word/footer1.xml", "docProps/core.xml"};

// GoogleTest makes a new fixture object for each test, so neither the folder nor the path carries
// over from one test to another.
class DocxPackage : public ::testing::Test {
 protected:
  // Builds the package, keeps it as a file and reads its entries back.
  Entries build(std::string_view title, std::string_view credit, const std::vector<DocBlock>& blocks,
                const std::string& file = "doc.docx") {
    tolvik::Result<std::string> bytes = documents::makeDocx(title, credit, blocks);
    EXPECT_TRUE(bytes.ok());
    // EXPECT_TRUE lets the function go on, and the fatal ASSERT macros cannot be used in a
    // function that returns a value, so this return is what keeps a failed result from being read.
    if (!bytes) return {};
    path = dir.path / file;
    writeBytes(path, *bytes);
    return unzipAll(path);
  }

  // Python's zipfile and XML parser over the package last built; gives its report.
  std::string pythonCheck() {
    std::string python = systemProgram("python3");
    // The caller compares the report with this exact text to decide on skipping, so both places
    // must change together.
    if (python.empty()) return "no python3";
    CommandResult result = run(python, {"-c", packageCheckScript, path.string()});
    return result.output;
  }

  static std::vector<std::string> names(const Entries& entries) {
    // The order of the entries is kept, because the order of parts in the container is itself
    // under test.
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.first);
    return out;
  }

  TempDir dir;
  fs::path path;
};

// One body with a bit of everything. The broken picture stands between two usable ones, so the
// JPEG must come out as number 2. The kind "P" is in the wrong letter case and must leave no text
// behind, one block is left at its defaults, and the last paragraph holds the characters that need
// escaping.
std::vector<DocBlock> richBody() {
  DocBlock title = paragraph({text("רשימת בדיקה")}, "h1");
  title.align = "center";
  DocBlock head = table({{cell("פריט", "DDDDDD"), cell("מקום", "DDDDDD")}, {cell("תפילין"), cell("בית")}});
  head.head = true;
  return {title,
          paragraph({text("לפני "), picture(pngAddress(), 40), picture("data:image/png;base64,%%%%"),
                     picture(jpegAddress("\xFF\xD8\xFF fake jpeg"))}),
          paragraph({text("skipped")}, "P"),
          {},
          head,
          paragraph({text("שני")}, "h2"),
          paragraph({}, "break"),
          paragraph({text("& < > \" '")})};
}

TEST_F(DocxPackage, EntriesInOrderAndTheContainerReadsCleanlyElsewhere) {
  Entries entries = build("בדיקה & עוד", "Tolvik", richBody());
  // Pictures come after all the fixed parts, in the order of their numbers.
  std::vector<std::string> expected = partNames;
  expected.push_back("word/media/pic1.png");
  expected.push_back("word/media/pic2.jpg");
  EXPECT_EQ(names(entries), expected);
  EXPECT_EQ(entry(entries, "word/media/pic1.png"), std::string(web::logoPNG));
  EXPECT_EQ(entry(entries, "word/media/pic2.jpg"), "\xFF\xD8\xFF fake jpeg");

  // The project's own reader could share a mistake with its writer, so a second implementation
  // reads the same file. The skip comes after the checks above, which therefore count even without
  // Python.
  std::string report = pythonCheck();
  if (report == "no python3") GTEST_SKIP() << "python3 is not installed: the independent ZIP and XML readers need it";
  std::string listing;
  for (const auto& name : expected) listing += name + "\n";
  // The report is ok followed by one entry name per line, in container order.
  EXPECT_EQ(report, "ok\n" + listing);
}

TEST_F(DocxPackage, PicturePartsAndRelationshipsCarryTheSameNumbers) {
  Entries entries = build("", "", richBody());
  std::string rels = entry(entries, "word/_rels/document.xml.rels");
  EXPECT_THAT(rels, HasSubstr("Id=\"img1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/image\" Target=\"media/pic1.png\"/>\n"));
  EXPECT_THAT(rels, HasSubstr("Id=\"img2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/image\" Target=\"media/pic2.jpg\"/>\n</Relationships>"));
  // Two fixed relationships, for styles and footer, and one for each of the two usable pictures.
  EXPECT_EQ(count(rels, "<Relationship "), 4);
  std::string document = entry(entries, "word/document.xml");
  EXPECT_THAT(document, HasSubstr("r:embed=\"img1\""));
  EXPECT_THAT(document, HasSubstr("r:embed=\"img2\""));
  EXPECT_THAT(document, Not(HasSubstr("img3")));
  EXPECT_THAT(document, Not(HasSubstr("skipped")));  // the block of kind "P"
}

// Pins the complete text of three parts for the smallest input. The footer id rFoot has to be the
// same in the section and in the relationships, or the footer is not found. An empty credit still
// writes its run, with an empty text in it.
TEST_F(DocxPackage, EmptyBodyHoldsOnlyTheSectionAndTheFooterAnEmptyText) {
  Entries entries = build("", "", {});
  ASSERT_EQ(names(entries), partNames);
  // The page is A4 in twentieths of a point. Its width of 11906 less two margins of 850 leaves
  // 10206, just enough for tables of 10200.
  EXPECT_EQ(entry(entries, "word/document.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
            "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>"
            "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFoot\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
            "<w:pgMar w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\" w:header=\"400\" "
            "w:footer=\"400\" w:gutter=\"0\"/><w:bidi/></w:sectPr></w:body></w:document>");
  EXPECT_EQ(entry(entries, "word/footer1.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p><w:pPr><w:bidi/>"
            "<w:spacing w:before=\"0\" w:after=\"0\"/><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr>"
            "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:color w:val=\"7A7A86\"/>"
            "<w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/><w:rtl/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r></w:p>"
            "</w:ftr>");
  EXPECT_EQ(entry(entries, "word/_rels/document.xml.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
            "<Relationship Id=\"rStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/styles\" Target=\"styles.xml\"/>\n"
            "<Relationship Id=\"rFoot\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/footer\" Target=\"footer1.xml\"/>\n"
            "</Relationships>");
}

TEST_F(DocxPackage, EveryPartHasTheDeclarationAndNoClosingLineFeed) {
  // Uses the full body to show that content adds no line feeds to the document part: its single
  // one follows the declaration. The relationships have six: one after the declaration, one after
  // the opening tag and one after each of four entries.
  Entries entries = build("t", "c", richBody());
  const std::map<std::string, int> lineFeeds = {
      {"[Content_Types].xml", 10}, {"_rels/.rels", 4},       {"word/document.xml", 1},
      {"word/styles.xml", 6},      {"word/footer1.xml", 1},  {"docProps/core.xml", 4},
      {"word/_rels/document.xml.rels", 6}};
  for (const auto& [name, feeds] : lineFeeds) {
    std::string part = entry(entries, name);
    EXPECT_THAT(part, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n")) << name;
    EXPECT_THAT(part, Not(EndsWith("\n"))) << name;
    EXPECT_EQ(count(part, "\n"), feeds) << name;
  }
}

// The title is escaped like other text, and the creator is written even though the credit is
// empty.
TEST_F(DocxPackage, CoreProperties) {
  Entries entries = build("Tom & Jerry <1>", "", {});
  std::string core = entry(entries, "docProps/core.xml");
  EXPECT_THAT(core, HasSubstr("\n<dc:title>Tom &amp; Jerry &lt;1&gt;</dc:title><dc:creator>Tolvik · Vorlen</dc:creator>\n"));
  const std::string open = "<dcterms:created xsi:type=\"dcterms:W3CDTF\">";
  std::size_t at = core.find(open);
  ASSERT_NE(at, std::string::npos);
  // A stamp such as 2026-03-05T07:08:09Z is 20 characters long. It is taken from the created
  // element and looked for in the modified one, so the test does not depend on the clock, only on
  // both being equal.
  std::string stamp = core.substr(at + open.size(), 20);
  EXPECT_THAT(core, HasSubstr("<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:modified>\n"));
  EXPECT_THAT(stamp, EndsWith("Z"));
  EXPECT_THAT(core, EndsWith("</dcterms:modified>\n</cp:coreProperties>"));

  using namespace std::chrono;
  // The 999 milliseconds must be cut off, not rounded up to second 10, and single digits must be
  // padded with a zero. The second sample, one second before the new year, must stay in 1999.
  auto when = sys_days{year{2026} / 3 / 5} + hours{7} + minutes{8} + seconds{9} + milliseconds{999};
  EXPECT_EQ(documents::docxStamp(when), "2026-03-05T07:08:09Z");
  EXPECT_EQ(documents::docxStamp(sys_days{year{1999} / 12 / 31} + hours{23} + minutes{59} + seconds{59}),
            "1999-12-31T23:59:59Z");
}

// Checks which size and spacing each kind of block gets when it sets none, and that values of its
// own take precedence. Sizes read back in half points: 12 for plain text, 22 and 15 for the two
// headings and 11 in a cell.
TEST_F(DocxPackage, DefaultsByPlace) {
  DocBlock spaced = paragraph({text("spaced")});
  spaced.space = 10;
  spaced.keep = true;
  DocBlock heading = paragraph({text("h")}, "h1");
  // Zero stands for no size given, so the heading default applies.
  heading.runs[0].size = 0;
  std::string doc = entry(build("", "", {paragraph({text("plain")}), spaced, heading,
                                         paragraph({text("h2")}, "h2"), table({{cell("in a cell")}}),
                                         paragraph({}, "break")}),
                          "word/document.xml");
  // Finds the text by its closing tag, then goes back to the nearest paragraph start. The bracket
  // before the word makes the match exact, so "h" is not found at the end of a longer text, and
  // the full <w:p> keeps w:pPr from matching.
  auto paragraphWith = [&](const std::string& word) {
    std::size_t end = doc.find(">" + word + "</w:t>");
    std::size_t start = doc.rfind("<w:p>", end);
    return doc.substr(start, end - start);
  };
  EXPECT_THAT(paragraphWith("plain"), StartsWith("<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/>"));
  EXPECT_THAT(paragraphWith("plain"), HasSubstr("<w:sz w:val=\"24\"/>"));
  EXPECT_THAT(paragraphWith("spaced"),
              StartsWith("<w:p><w:pPr><w:keepNext/><w:bidi/><w:spacing w:before=\"0\" w:after=\"200\"/>"));
  EXPECT_THAT(paragraphWith("h"),
              StartsWith("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:bidi/><w:spacing w:before=\"0\" w:after=\"160\"/>"));
  EXPECT_THAT(paragraphWith("h"), HasSubstr("<w:sz w:val=\"44\"/>"));
  EXPECT_THAT(paragraphWith("h2"),
              StartsWith("<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/>"));
  EXPECT_THAT(paragraphWith("h2"), HasSubstr("<w:sz w:val=\"30\"/>"));
  EXPECT_THAT(paragraphWith("in a cell"), HasSubstr("<w:sz w:val=\"22\"/>"));
  // The page break is a paragraph without spacing of its own, and here it follows the table's
  // spacer directly and closes the body.
  EXPECT_THAT(doc, HasSubstr("</w:tbl><w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"80\"/></w:pPr></w:p>"
                             "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p><w:sectPr>"));
}

// One row of `wide` cells and `rows - 1` rows of one: every row is padded to the widest.
DocBlock paddedTable(std::size_t wide, std::size_t rows) {
  DocBlock block = table({std::vector<DocCell>(wide, cell("x"))});
  // Starts at 1 because the wide row is already in place.
  for (std::size_t r = 1; r < rows; ++r) block.rows.push_back({cell("y")});
  return block;
}

TEST_F(DocxPackage, TablesAndTheDocumentAreBounded) {
  // The cells of a table count as its rows times its widest row.
  const std::size_t limit = documents::docxTableCellLimit;
  // limit / 1000 columns by 1000 rows stay within the limit, and one column more is past it
  // whatever the remainder of the division.
  tolvik::Result<std::string> atLimit = documents::makeDocx("t", "c", {paddedTable(limit / 1000, 1000)});
  EXPECT_TRUE(atLimit.ok());
  // This table holds only 1999 real cells, yet padding would make it a million, so it has to be
  // refused by its padded size.
  tolvik::Result<std::string> padded = documents::makeDocx("t", "c", {paddedTable(1000, 1000)});
  ASSERT_FALSE(padded.ok());
  EXPECT_EQ(padded.failure().message, documents::docxFailedMessage);
  EXPECT_FALSE(documents::makeDocx("t", "c", {paddedTable(limit / 1000 + 1, 1000)}).ok());

  // Tables each within the bound, together past the bound of the built document.
  DocBlock wideText = table({std::vector<DocCell>(1000, cell(std::string(2000, 'x')))});
  // Each table carries 1000 * 2000 bytes of text, so this many exceed the document limit by text
  // alone, before any markup. Half as many must still fit with their markup included.
  std::vector<DocBlock> many(documents::docxDocumentLimit / (1000 * 2000) + 1, wideText);
  tolvik::Result<std::string> tooLarge = documents::makeDocx("t", "c", many);
  ASSERT_FALSE(tooLarge.ok());
  EXPECT_EQ(tooLarge.failure().message, documents::docxFailedMessage);
  many.resize(many.size() / 2);
  EXPECT_TRUE(documents::makeDocx("t", "c", many).ok());
}

// Build number i holds i + 1 pictures, so a list shared between threads would show up as a wrong
// count of parts or relationships.
TEST_F(DocxPackage, BuildsThatRunTogetherKeepTheirOwnPictures) {
  std::vector<std::thread> builders;
  // Sized before the threads start and never resized, so each thread can write to its own element
  // without a lock. The results are read only after all the joins.
  std::vector<Entries> results(6);
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index is captured by value, since the loop changes it while the threads are running.
    builders.emplace_back([&, i] {
      std::vector<DocRun> runs(i + 1, picture(pngAddress()));
      tolvik::Result<std::string> bytes = documents::makeDocx("", "", {paragraph(runs)});
      // A failed build leaves its entries empty, which the size check after the joins reports.
      if (!bytes) return;
      fs::path file = dir.path / ("t" + std::to_string(i) + ".docx");
      writeBytes(file, *bytes);
      results[i] = unzipAll(file);
    });
  }
  for (auto& t : builders) t.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].size(), partNames.size() + i + 1) << i;
    EXPECT_EQ(count(entry(results[i], "word/_rels/document.xml.rels"), "Id=\"img"), static_cast<int>(i + 1));
  }
}

// LibreOffice opens a document with headings, a table with a header row, a picture and Hebrew
// text; the PDF it makes holds the texts in order and the picture.
TEST_F(DocxPackage, LibreOfficeRendersTheDocument) {
  std::string office = systemProgram("libreoffice");
  std::string pdftotext = systemProgram("pdftotext");
  std::string pdfimages = systemProgram("pdfimages");
  if (office.empty() || pdftotext.empty() || pdfimages.empty()) {
    GTEST_SKIP() << "needs libreoffice (libreoffice-writer-nogui) and pdftotext, pdfimages (poppler-utils)";
  }
  // The first column is Item in logical order; in a right-to-left table it must end up on the
  // right side of the page.
  DocBlock head = table({{cell("Item", "DDDDDD"), cell("Place", "DDDDDD")}, {cell("Tefillin"), cell("Home")},
                         {cell("מזוזה"), cell("Door")}});
  head.head = true;
  head.widths = {30, 70};
  DocBlock pic = paragraph({picture(pngAddress(), 60, 60)});
  pic.align = "center";
  std::vector<DocBlock> body = {paragraph({text("Scribe checklist")}, "h1"),
                                paragraph({text("שלום לכולם")}),
                                paragraph({text("Register")}, "h2"),
                                head,
                                pic,
                                paragraph({text("Closing line\nsecond line")})};
  // LibreOffice names its output after the input, so render.docx becomes the render.pdf looked for
  // below.
  build("Checklist", "Credit footer", body, "render.docx");

  // A profile of its own keeps the conversion apart from the settings of the user and from a
  // LibreOffice that may already be running.
  fs::path profile = dir.path / "profile";
  std::vector<std::string> convert = {office, "-env:UserInstallation=file://" + profile.string(), "--headless",
                                      "--convert-to", "pdf", "--outdir", dir.path.string(), path.string()};
  // A stuck LibreOffice is ended after two minutes rather than holding the suite.
  std::string timeout = systemProgram("timeout");
  // Asks the process to end after 120 seconds and kills it 5 seconds later if it is still there.
  // Without the timeout program the conversion runs unguarded.
  if (!timeout.empty()) convert.insert(convert.begin(), {timeout, "-k", "5", "120"});
  CommandResult converted = run(convert.front(), std::vector<std::string>(convert.begin() + 1, convert.end()));
  fs::path pdf = dir.path / "render.pdf";
  // The PDF itself is the proof of success; the converter's output is shown if it is missing.
  ASSERT_TRUE(fs::exists(pdf)) << converted.output;

  // The layout option keeps text at its horizontal place on the page, which the column check
  // further down relies on; the dash sends the text to standard output.
  CommandResult textOut = run(pdftotext, {"-layout", pdf.string(), "-"});
  const std::string& t = textOut.output;
  // pdftotext gives Hebrew in logical order.
  std::vector<std::string> inOrder = {"Scribe checklist", "שלום לכולם", "Register", "Item", "Tefillin", "מזוזה",
                                      "Closing line", "second line", "Credit footer"};
  std::size_t at = 0;
  for (const auto& word : inOrder) {
    // Each search starts behind the previous hit, so a text that is present but out of order fails
    // too.
    std::size_t found = t.find(word, at);
    ASSERT_NE(found, std::string::npos) << word << " after " << at << " in:\n" << t;
    at = found + word.size();
  }
  // The table runs right to left: on the header row "Place" stands left of "Item".
  std::size_t itemAt = t.find("Item");
  // If there is no line break before Item, rfind gives npos, and adding 1 wraps it to 0, the start
  // of the text.
  std::size_t lineStart = t.rfind('\n', itemAt) + 1;
  std::size_t placeAt = t.find("Place", lineStart);
  EXPECT_LT(placeAt, itemAt) << t;

  CommandResult images = run(pdfimages, {"-list", pdf.string()});
  EXPECT_GE(count(images.output, "image"), 1) << images.output;
  // With the variable set to an existing folder, the PDF is kept there for a look by eye;
  // overwriting lets repeated runs succeed.
  if (const char* keep = std::getenv("TOLVIK_KEEP_DOCX_RENDER")) fs::copy_file(pdf, fs::path(keep) / "render.pdf",
                                                                             fs::copy_options::overwrite_existing);
}

}  // namespace
