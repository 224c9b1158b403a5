// The markup of runs, pictures, paragraphs and tables, and the text escaping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/docx.h"
#include "documents/docx_support.h"

namespace {

using namespace docx_test;
using documents::DocPics;
using ::testing::HasSubstr;
using ::testing::Not;

// Feeds small hand-built runs, pictures, paragraphs and tables to the markup writers and compares
// the XML they return, as a whole or by fragments. A DocPics list travels through the calls: a
// picture with usable data appends its bytes there and takes the next number, and picRels later
// turns the same list into relationships whose ids match the r:embed values. Tests that look at
// picture numbers therefore start from a fresh list. The last test drives the same writers with
// extreme integers to check their limits.
TEST(DocxXmlText, EscapesTheTable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\"b", "a&#34;b"},
      {"it's", "it&#39;s"},
      {"A & B", "A &amp; B"},
      {"<b>", "&lt;b&gt;"},
      {"a\tb\nc\rd", "a&#x9;b&#xA;c&#xD;d"},
      {"שלום עולם", "שלום עולם"},
      {"\x01x\x1f", "\xEF\xBF\xBDx\xEF\xBF\xBD"},            // control characters
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFE, U+FFFF
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                       // a stray byte
      {"\xD7", "\xEF\xBF\xBD"},                                 // a cut sequence
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // an overlong form, byte by byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF0\x9F\x93\x9C \x7F", "\xF0\x9F\x93\x9C \x7F"},        // outside the BMP, and DEL
      {"", ""},
  };
  // What cannot stand in XML becomes U+FFFD. A well-formed but forbidden character such as U+FFFE
  // gives one mark for its three bytes, while malformed input gives one per byte, so the surrogate
  // ED A0 80 gives three.
  for (const auto& c : cases) EXPECT_EQ(documents::xmlText(c.in), c.out) << c.in;
}

// The first argument of runXML is the default in points, and w:sz counts half points: 30 gives 60,
// and the default 12 gives 24. A size of 97 goes back to the default; it is not cut down to 96.
TEST(DocxRun, SizeFallsBackToThePlaceDefaultOutsideOneTo96) {
  struct Case {
    int64_t size;
    std::string sz;
  } cases[] = {{0, "24"}, {97, "24"}, {-3, "24"}, {96, "192"}, {1, "2"}, {30, "60"}};
  for (const auto& c : cases) {
    DocPics pics;
    DocRun run = text("x");
    run.size = c.size;
    std::string xml = documents::runXML(12, run, pics);
    EXPECT_THAT(xml, HasSubstr("<w:sz w:val=\"" + c.sz + "\"/><w:szCs w:val=\"" + c.sz + "\"/>")) << c.size;
  }
}

// A refused colour drops the whole w:color element, so the text keeps its inherited colour. An
// accepted one is written in the letter case it came in, and a trailing line break is enough to
// refuse it.
TEST(DocxRun, ColourOnlyWhenSixHexDigits) {
  struct Case {
    std::string colour;
    bool used;
  } cases[] = {{"7a7a86", true}, {"FF00AA", true}, {"#FF00AA", false}, {"F0A", false},
               {"GG0000", false}, {"FF00AA\n", false}, {"", false}};
  for (const auto& c : cases) {
    DocPics pics;
    DocRun run = text("x");
    run.color = c.colour;
    std::string xml = documents::runXML(12, run, pics);
    if (c.used) EXPECT_THAT(xml, HasSubstr("<w:color w:val=\"" + c.colour + "\"/>"));
    else EXPECT_THAT(xml, Not(HasSubstr("w:color"))) << c.colour;
  }
}

TEST(DocxRun, WritesPropertiesInOrder) {
  DocPics pics;
  DocRun run = text("שלום");
  run.b = true;
  run.color = "112233";
  // Compared as one string, since a search for fragments would not notice swapped elements. Bold
  // is written twice, as w:b and w:bCs, because Word takes the formatting of right-to-left text
  // such as Hebrew from the complex-script variants; w:sz and w:szCs pair up for the same reason.
  EXPECT_EQ(documents::runXML(11, run, pics),
            "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:b/><w:bCs/>"
            "<w:color w:val=\"112233\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:rtl/></w:rPr>"
            "<w:t xml:space=\"preserve\">שלום</w:t></w:r>");
}

// Each line feed closes the current w:t and opens another after the break, so two feeds alone give
// three empty texts around two breaks. A carriage return is not part of the break: it stays in the
// text before it, escaped.
TEST(DocxRun, LineFeedsBecomeBreaksWithinTheRun) {
  struct Case {
    std::string text, body;
  } cases[] = {
      {"", "<w:t xml:space=\"preserve\"></w:t>"},
      {"a\nb", "<w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t>"},
      {"a\r\nb", "<w:t xml:space=\"preserve\">a&#xD;</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t>"},
      {"a\n", "<w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\"></w:t>"},
      {"\n\n", "<w:t xml:space=\"preserve\"></w:t><w:br/><w:t xml:space=\"preserve\"></w:t><w:br/>"
               "<w:t xml:space=\"preserve\"></w:t>"},
  };
  for (const auto& c : cases) {
    DocPics pics;
    std::string xml = documents::runXML(12, text(c.text), pics);
    // The end of the properties and the closing tag frame the body, so the match also shows that
    // the run holds nothing else.
    EXPECT_THAT(xml, HasSubstr("<w:rtl/></w:rPr>" + c.body + "</w:r>")) << c.text;
  }
}

// A width outside 1 to 500 becomes 80, and a height outside 1 to 700 takes the width already
// settled. So 120 by 701 gives 120 by 120, and -5 by 40 gives 80 by 40.
TEST(DocxPicture, SizeDefaults) {
  struct Case {
    int64_t w, h;
    int64_t cx, cy;  // points
  } cases[] = {{0, 0, 80, 80},     {501, 0, 80, 80},   {500, 700, 500, 700}, {120, 0, 120, 120},
               {120, 701, 120, 120}, {-5, 40, 80, 40}, {1, 1, 1, 1}};
  for (const auto& c : cases) {
    DocPics pics;
    std::string xml = documents::picXML(picture(pngAddress(), c.w, c.h), pics);
    // Drawing extents are in EMU, 12700 to the point: 80 points are written as 1016000. The frame
    // and the shape inside it must carry the same pair.
    std::string extent = "cx=\"" + std::to_string(c.cx * 12700) + "\" cy=\"" + std::to_string(c.cy * 12700) + "\"";
    EXPECT_THAT(xml, HasSubstr("<wp:extent " + extent + "/>")) << c.w << "x" << c.h;
    EXPECT_THAT(xml, HasSubstr("<a:ext " + extent + "/>")) << c.w << "x" << c.h;
  }
}

TEST(DocxPicture, UnusableDataIsLeftOutAndTakesNoNumber) {
  std::string png = tolvik::base64Encode(web::logoPNG);
  const std::string unusable[] = {
      "data:image/gif;base64," + png,            // another type
      "data:image/PNG;base64," + png,            // fixed parts are case-sensitive
      "data:image/png;base64,",                  // nothing after the comma
      "data:image/png;base64," + png.substr(0, 20) + "\n" + png.substr(20),  // a line break
      "data:image/png;base64,@@@@",              // outside the alphabet
      "data:image/png;base64,QUJD=",             // length not a multiple of four
      "data:image/png;base64,QU=D",              // padding inside
      "data:image/png;base64,====",              // padding only
      " data:image/png;base64," + png,           // not the whole value
      "image/png;base64," + png,
  };
  for (const auto& address : unusable) {
    DocPics pics;
    // The whole run vanishes, not just its drawing, and the list stays empty, so a later usable
    // picture still gets number 1. The message shows only the start of the address, as a full
    // picture would swamp it.
    EXPECT_EQ(documents::runXML(12, picture(address), pics), "") << address.substr(0, 40);
    EXPECT_TRUE(pics.empty());
  }
}

TEST(DocxPicture, NumbersCountOnlyUsablePicturesAndJpegIsStoredAsJpg) {
  DocPics pics;
  // The middle picture is refused, so the JPEG after it must be number 2 and no number 3 may
  // appear.
  std::string xml = documents::paraXMLKeep(
      {picture(pngAddress()), picture("data:image/png;base64,!!!!"), picture(jpegAddress("\xFF\xD8\xFF\xE0 jpeg"))},
      "", "", 12, 6, false, pics);
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_EQ(pics[0].ext, "png");
  EXPECT_EQ(pics[0].data, std::string(web::logoPNG));
  EXPECT_EQ(pics[1].ext, "jpg");
  EXPECT_EQ(pics[1].data, "\xFF\xD8\xFF\xE0 jpeg");
  for (std::string n : {"1", "2"}) {
    EXPECT_THAT(xml, HasSubstr("<wp:docPr id=\"" + n + "\" name=\"Picture " + n + "\"/>"));
    EXPECT_THAT(xml, HasSubstr("<a:blip r:embed=\"img" + n + "\"/>"));
  }
  EXPECT_THAT(xml, HasSubstr("<pic:cNvPr id=\"1\" name=\"pic1.png\"/>"));
  EXPECT_THAT(xml, HasSubstr("<pic:cNvPr id=\"2\" name=\"pic2.jpg\"/>"));
  EXPECT_THAT(xml, Not(HasSubstr("id=\"3\"")));
  EXPECT_THAT(xml, Not(HasSubstr("w:rPr")));  // a picture run has no run properties
  EXPECT_EQ(documents::picRels(pics),
            "<Relationship Id=\"img1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "image\" Target=\"media/pic1.png\"/>\n"
            "<Relationship Id=\"img2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "image\" Target=\"media/pic2.jpg\"/>\n");
}

// Spacing is written in twentieths of a point, so 8 gives 160. Alignment is matched by exact
// letter case: "Center" gives no w:jc at all. With no runs the paragraph still stands, holding its
// properties alone.
TEST(DocxParagraph, MarksStyleKeepSpacingAndAlignment) {
  DocPics pics;
  EXPECT_EQ(documents::paraXMLKeep({}, "Heading1", "center", 22, 8, true, pics),
            "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:keepNext/><w:bidi/>"
            "<w:spacing w:before=\"0\" w:after=\"160\"/><w:jc w:val=\"center\"/></w:pPr></w:p>");
  EXPECT_EQ(documents::paraXMLKeep({}, "", "Center", 12, 6, false, pics),
            "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>");
}

// The grid of a table: the widths of its gridCol elements.
std::vector<std::string> gridWidths(const std::string& xml) {
  std::vector<std::string> widths;
  const std::string mark = "<w:gridCol w:w=\"";
  // Starting the next search one character on keeps the same element from being found again. The
  // values stay text, so the comparison is with what was literally written.
  for (std::size_t at = xml.find(mark); at != std::string::npos; at = xml.find(mark, at + 1)) {
    std::size_t start = at + mark.size();
    widths.push_back(xml.substr(start, xml.find('"', start) - start));
  }
  return widths;
}

// Percentages are taken of 10200 twentieths of a point, the full table width. A column with no
// entry, or one of zero or less, gets an equal share of that full width, not of what is left: with
// three columns and {50}, the others get 10200 / 3 = 3400. Seven columns give 1457 by whole-number
// division, and entries beyond the last column are ignored.
TEST(DocxTable, ColumnWidths) {
  struct Case {
    std::size_t columns;
    std::vector<int64_t> percent;
    std::vector<std::string> widths;
  } cases[] = {
      {3, {50}, {"5100", "3400", "3400"}},
      {7, {}, {"1457", "1457", "1457", "1457", "1457", "1457", "1457"}},
      {3, {0, -10, 25}, {"3400", "3400", "2550"}},
      {2, {33, 67, 90}, {"3366", "6834"}},
      {1, {}, {"10200"}},
  };
  for (const auto& c : cases) {
    DocBlock block = table({std::vector<DocCell>(c.columns, cell("x"))});
    block.widths = c.percent;
    DocPics pics;
    std::string xml = documents::tableXML(block, pics);
    EXPECT_EQ(gridWidths(xml), c.widths) << c.columns;
    EXPECT_THAT(xml, HasSubstr("<w:tblW w:w=\"10200\" w:type=\"dxa\"/>"));
    EXPECT_GT(count(xml, "<w:tcW w:w=\"" + c.widths.back() + "\" w:type=\"dxa\"/>"), 0);
  }
}

// Neither a table without rows nor one whose rows are all empty leaves a trace; even the spacer
// paragraph is dropped.
TEST(DocxTable, WithoutCellsGivesNothing) {
  DocPics pics;
  EXPECT_EQ(documents::tableXML(table({}), pics), "");
  EXPECT_EQ(documents::tableXML(table({{}, {}}), pics), "");
}

TEST(DocxTable, KeepHeadAndHeightMarks) {
  DocBlock block = table({{cell("a")}, {cell("b")}, {cell("c")}});
  block.keep = true;
  block.head = true;
  block.height = 20;
  DocPics pics;
  std::string xml = documents::tableXML(block, pics);
  std::vector<std::string> rows;
  // The closing bracket in the search text keeps w:trPr and w:trHeight from being taken for the
  // start of a row.
  for (std::size_t at = xml.find("<w:tr>"); at != std::string::npos; at = xml.find("<w:tr>", at + 1)) {
    rows.push_back(xml.substr(at, xml.find("</w:tr>", at) - at));
  }
  ASSERT_EQ(rows.size(), 3u);
  const std::string height = "<w:trHeight w:val=\"400\" w:hRule=\"atLeast\"/>";
  EXPECT_THAT(rows[0], HasSubstr("<w:trPr><w:cantSplit/><w:tblHeader/>" + height + "</w:trPr>"));
  EXPECT_THAT(rows[1], HasSubstr("<w:trPr><w:cantSplit/>" + height + "</w:trPr>"));
  EXPECT_THAT(rows[2], HasSubstr("<w:trPr><w:cantSplit/>" + height + "</w:trPr>"));
  // Keeping chains each row to the next one. The last row carries no mark, as it would tie the
  // table to the spacer after it.
  EXPECT_EQ(count(rows[0], "<w:keepNext/>"), 1);
  EXPECT_EQ(count(rows[1], "<w:keepNext/>"), 1);
  EXPECT_EQ(count(rows[2], "<w:keepNext/>"), 0);
  // The spacer paragraph after the table is never kept with the next.
  EXPECT_THAT(xml, ::testing::EndsWith("</w:tbl><w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"80\"/>"
                                       "</w:pPr></w:p>"));

  block.keep = block.head = false;
  block.height = 0;
  xml = documents::tableXML(block, pics);
  EXPECT_THAT(xml, Not(HasSubstr("keepNext")));
  EXPECT_THAT(xml, Not(HasSubstr("tblHeader")));
  EXPECT_THAT(xml, Not(HasSubstr("trHeight")));
}

// Covers cells with several paragraphs, a refused shade and a row shorter than the widest, in one
// centred table whose elements are then counted.
TEST(DocxTable, CellsBordersShadeAndCentre) {
  DocCell twoParas;
  twoParas.paras = {{text("one")}, {text("two")}};
  DocBlock block = table({{cell("a", "EEEEEE"), twoParas, cell("c", "#EEEEEE")}, {cell("short")}});
  block.border = "dashed";
  block.center = true;
  DocPics pics;
  std::string xml = documents::tableXML(block, pics);
  EXPECT_EQ(count(xml, "w:val=\"dashed\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"), 6);
  // Only the plain six-digit shade is used; the one with a leading # is dropped.
  EXPECT_EQ(count(xml, "<w:shd "), 1);
  EXPECT_THAT(xml, HasSubstr("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"EEEEEE\"/>"));
  EXPECT_EQ(count(xml, "<w:tc>"), 6);  // the short row is filled to three cells
  EXPECT_EQ(count(xml, "<w:vAlign w:val=\"center\"/>"), 6);
  // Paragraphs: 1 + 2 + 1 in the first row, 1 + 2 empty ones in the second, and the spacer.
  EXPECT_EQ(count(xml, "<w:p>"), 8);
  // Seven of the eight paragraphs are in cells; the spacer is neither centred nor spaced like
  // them.
  EXPECT_EQ(count(xml, "<w:jc w:val=\"center\"/>"), 7);
  EXPECT_EQ(count(xml, "<w:spacing w:before=\"0\" w:after=\"40\"/>"), 7);
  // The five texts are a, one, two, c and short. The cells added to fill the short row hold empty
  // paragraphs without runs, so they carry no size.
  EXPECT_EQ(count(xml, "<w:sz w:val=\"22\"/>"), 5);  // cell text has 11 points by default

  // Border names are matched by exact letter case, and an unknown one falls back to single lines.
  block.border = "Dashed";
  xml = documents::tableXML(block, pics);
  EXPECT_EQ(count(xml, "w:val=\"single\" w:sz=\"6\""), 6);
}

// The same cell stands in both rows, and its two pictures are stored again for the second one, so
// four numbers are taken, not two.
TEST(DocxTable, PicturesAreNumberedRowByRowCellByCell) {
  DocCell withPicture;
  withPicture.paras = {{text("x"), picture(pngAddress())}, {picture(jpegAddress("jpeg bytes"))}};
  DocBlock block = table({{cell("a"), withPicture}, {withPicture}});
  DocPics pics;
  std::string xml = documents::tableXML(block, pics);
  ASSERT_EQ(pics.size(), 4u);
  EXPECT_EQ(pics[0].ext + pics[1].ext + pics[2].ext + pics[3].ext, "pngjpgpngjpg");
  EXPECT_LT(xml.find("r:embed=\"img1\""), xml.find("r:embed=\"img2\""));
  EXPECT_LT(xml.find("r:embed=\"img3\""), xml.find("r:embed=\"img4\""));
}

}  // namespace

namespace {

using namespace docx_test;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(DocxLimits, WidthsHeightsAndSpacingStayWithinWhatWordAccepts) {
  constexpr int64_t huge = 9223372036854775807;
  // Written as a subtraction because the literal 9223372036854775808 does not fit in int64_t.
  constexpr int64_t lowest = -huge - 1;
  DocBlock block = table({{cell("a"), cell("b")}});
  block.widths = {huge, 300};
  block.height = huge;
  DocPics pics;
  std::string xml = documents::tableXML(block, pics);
  // The huge percentage is capped at 31680, while 300 percent of 10200 gives 30600 and stays below
  // the cap.
  EXPECT_EQ(gridWidths(xml), (std::vector<std::string>{"31680", "30600"}));
  EXPECT_THAT(xml, HasSubstr("<w:trHeight w:val=\"31680\" w:hRule=\"atLeast\"/>"));
  // An overflowing product could wrap to a negative number, which would show up as a minus sign
  // right after a quote.
  EXPECT_THAT(xml, Not(HasSubstr("\"-")));

  // huge / 20 + 1 is the smallest height whose product with 20 no longer fits in int64_t, and 1585
  // is the first whole point past the cap, since 1585 * 20 = 31700.
  for (int64_t height : {huge / 20 + 1, int64_t{1585}}) {
    block.height = height;
    EXPECT_THAT(documents::tableXML(block, pics), HasSubstr("<w:trHeight w:val=\"31680\" w:hRule=\"atLeast\"/>"));
  }
  block.height = 1584;
  EXPECT_THAT(documents::tableXML(block, pics), HasSubstr("<w:trHeight w:val=\"31680\" w:hRule=\"atLeast\"/>"));
  block.height = lowest;
  EXPECT_THAT(documents::tableXML(block, pics), Not(HasSubstr("trHeight")));

  // Around the cap, 1583 points give 31660 and 1584 exactly 31680. Negative spacing becomes 0 and
  // is still written, whereas a negative height drops its element.
  struct Case {
    int64_t space;
    std::string after;
  } cases[] = {{huge, "31680"}, {huge / 20 + 1, "31680"}, {1585, "31680"}, {1584, "31680"},
               {1583, "31660"}, {-1, "0"},                {lowest, "0"}};
  for (const Case& c : cases) {
    EXPECT_THAT(documents::paraXMLKeep({}, "", "", 12, c.space, false, pics),
                HasSubstr("<w:spacing w:before=\"0\" w:after=\"" + c.after + "\"/>"))
        << c.space;
  }
}

}  // namespace
