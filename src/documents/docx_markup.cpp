// The WordprocessingML markup of paragraphs, runs, pictures and tables.
#include <algorithm>
#include <cstdint>

#include "common/patterns.h"
#include "common/utf8.h"
#include "documents/docx.h"
#include "documents/docx_base64.h"

namespace documents {
namespace {

// Equal to 510 points. tableXML also writes this figure as text in the table's w:tblW, so both
// must change together.
constexpr int64_t tableWidth = 10200;       // twentieths of a point
constexpr int64_t emuPerPoint = 12700;      // English Metric Units
constexpr int64_t twipsPerPoint = 20;

// The largest length Word takes for a column, a row's height or the space after a paragraph:
// 22 inches (1,584 points), in twentieths of a point.
constexpr int64_t mostTwips = 31680;

// A length of the model in twentieths of a point, `points` times `scale` divided by `divisor`,
// within 0 to mostTwips (so no product can wrap).
int64_t twips(int64_t points, int64_t scale, int64_t divisor = 1) {
  // The bound is tested by division before anything is multiplied. For percentages of tableWidth
  // it is 31680 * 100 / 10200 = 310: 50 percent gives 5100, while 311 goes straight to mostTwips.
  if (points <= 0) return 0;
  if (points > mostTwips * divisor / scale) return mostTwips;
  return std::min(points * scale / divisor, mostTwips);
}

void appendNumber(std::string& out, int64_t n) { out += std::to_string(n); }

bool isXMLChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Colours go into attributes unescaped, so runXML and tableXML write one only after this match.
bool isHexColour(const std::string& value) { return tolvik::matchesWhole(tolvik::patterns().hexColour, value); }

}  // namespace

std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    std::size_t len = tolvik::utf8::sequenceLength(text, i, &c);
    // A broken sequence costs one byte and one replacement character, and reading resumes at the
    // very next byte, so valid text after it survives.
    if (len == 0) {
      out += tolvik::utf8::replacement;
      i += 1;
      continue;
    }
    switch (c) {
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Written as references because an XML parser would otherwise turn a raw carriage return
      // into a line feed, and all three into spaces inside an attribute.
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default:
        if (isXMLChar(c)) out.append(text.substr(i, len));
        else out += tolvik::utf8::replacement;
    }
    i += len;
  }
  return out;
}

std::string picXML(const DocRun& run, DocPics& docPics) {
  // Matching without captures keeps the long data from being copied; once the value matches, the
  // type is what stands before ";" and the data all that follows the first comma.
  if (!tolvik::matchesWhole(tolvik::patterns().imageData, run.img)) return {};
  std::string_view address = run.img;
  std::string_view kind = address.substr(11, address.find(';') - 11);  // after "data:image/"
  std::optional<std::string> bytes = decodeBase64(address.substr(address.find(',') + 1));
  // Rejected before the push below, so an unusable picture takes no number and leaves no part
  // behind.
  if (!bytes || bytes->empty()) return {};
  std::string ext = kind == "jpeg" ? "jpg" : "png";
  // The number is the list's size after the push, so the first picture is 1. picRels counts the
  // same way, which requires one list, only ever appended to, for the whole build.
  docPics.push_back({ext, std::move(*bytes)});
  std::string n = std::to_string(docPics.size());

  // Out-of-range sizes are replaced, not clamped: a width of 501 becomes 80, or 1,016,000 EMU. A
  // missing height copies the width, giving a square whatever the picture's own proportions.
  int64_t width = run.w >= 1 && run.w <= 500 ? run.w : 80;
  int64_t height = run.h >= 1 && run.h <= 700 ? run.h : width;
  std::string cx = std::to_string(width * emuPerPoint);
  std::string cy = std::to_string(height * emuPerPoint);

  std::string out;
  out.reserve(900);
  out += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">";
  out += "<wp:extent cx=\"" + cx + "\" cy=\"" + cy + "\"/>";
  out += "<wp:docPr id=\"" + n + "\" name=\"Picture " + n + "\"/>";
  out += "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  out += "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:nvPicPr><pic:cNvPr id=\"" + n + "\" name=\"pic" + n + "." + ext + "\"/><pic:cNvPicPr/></pic:nvPicPr>";
  // The r:embed value must equal the Id that picRels writes for the same number, or Word cannot
  // find the picture.
  out += "<pic:blipFill><a:blip r:embed=\"img" + n + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>";
  out += "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy + "\"/></a:xfrm>";
  out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>";
  out += "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
  return out;
}

// A run with a picture address is handed over whole: its text and look are ignored, even when the
// picture turns out unusable.
std::string runXML(int64_t defaultSize, const DocRun& run, DocPics& docPics) {
  if (!run.img.empty()) return picXML(run, docPics);
  std::string out = "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";
  if (run.b) out += "<w:b/><w:bCs/>";
  if (isHexColour(run.color)) out += "<w:color w:val=\"" + run.color + "\"/>";
  // Word counts font sizes in half-points, so 11 becomes 22. The size is written twice because
  // right-to-left text takes w:szCs, just as it takes w:bCs and the w:cs font.
  std::string halfPoints = std::to_string((run.size >= 1 && run.size <= 96 ? run.size : defaultSize) * 2);
  out += "<w:sz w:val=\"" + halfPoints + "\"/><w:szCs w:val=\"" + halfPoints + "\"/><w:rtl/></w:rPr>";
  std::string_view rest = run.text;
  // Each line gets its own w:t with a break between them: "a\nb" gives a, break, b. Empty text
  // still yields one empty w:t, and a trailing line feed yields a break and an empty one.
  for (bool first = true;; first = false) {
    std::size_t end = rest.find('\n');
    if (!first) out += "<w:br/>";
    out += "<w:t xml:space=\"preserve\">";
    out += xmlText(rest.substr(0, end));
    out += "</w:t>";
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  out += "</w:r>";
  return out;
}

std::string paraXMLKeep(const std::vector<DocRun>& runs, std::string_view style, std::string_view align,
                        int64_t defaultSize, int64_t spaceAfter, bool keepNext, DocPics& docPics) {
  // The schema fixes the order of the elements inside w:pPr, so a new property has to go in at its
  // own place. The style name is written unescaped and must already be fit for an attribute.
  std::string out = "<w:p><w:pPr>";
  if (!style.empty()) out.append("<w:pStyle w:val=\"").append(style).append("\"/>");
  if (keepNext) out += "<w:keepNext/>";
  out += "<w:bidi/><w:spacing w:before=\"0\" w:after=\"";
  appendNumber(out, twips(spaceAfter, twipsPerPoint));
  out += "\"/>";
  if (align == "center") out += "<w:jc w:val=\"center\"/>";
  out += "</w:pPr>";
  for (const DocRun& run : runs) out += runXML(defaultSize, run, docPics);
  out += "</w:p>";
  return out;
}

std::string tableXML(const DocBlock& table, DocPics& docPics) {
  std::size_t columns = 0;
  for (const auto& row : table.rows) columns = std::max(columns, row.size());
  // Also covers rows that are all empty, and comes before the division by the column count below.
  if (columns == 0) return {};

  std::vector<std::string> widths(columns);
  for (std::size_t i = 0; i < columns; ++i) {
    // A column without a positive percentage gets an equal share of the full width, whatever the
    // other columns take: 3400 each for three columns, against 2550 for a given 25 percent. The
    // widths therefore need not add up to tableWidth.
    int64_t percent = i < table.widths.size() ? table.widths[i] : 0;
    widths[i] = std::to_string(percent > 0 ? twips(percent, tableWidth, 100)
                                           : tableWidth / static_cast<int64_t>(columns));
  }
  const std::string line = table.border == "dashed" ? "dashed" : "single";
  const std::string_view cellAlign = table.center ? "center" : "";

  // w:bidiVisual lays the columns out from right to left, so the first cell of a row stands at the
  // right.
  std::string out = "<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=\"10200\" w:type=\"dxa\"/>"
                    "<w:tblLayout w:type=\"fixed\"/><w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += std::string("<w:") + side + " w:val=\"" + line + "\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>";
  }
  out += "</w:tblBorders><w:tblCellMar><w:top w:w=\"60\" w:type=\"dxa\"/><w:left w:w=\"100\" w:type=\"dxa\"/>"
         "<w:bottom w:w=\"60\" w:type=\"dxa\"/><w:right w:w=\"100\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>";
  out += "<w:tblGrid>";
  for (const std::string& w : widths) out += "<w:gridCol w:w=\"" + w + "\"/>";
  out += "</w:tblGrid>";

  std::string heightMark;
  if (table.height > 0) heightMark = "<w:trHeight w:val=\"" + std::to_string(twips(table.height, twipsPerPoint)) + "\" w:hRule=\"atLeast\"/>";
  const DocCell emptyCell;
  // Word requires a paragraph in every cell, so a cell without any, or one padding a short row,
  // gets this single paragraph without runs.
  const std::vector<std::vector<DocRun>> oneEmptyParagraph(1);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    // Word keeps rows on one page when their paragraphs keep with the next. The last row is left
    // out so the table is not tied to what follows it: of three rows, the first two are marked.
    bool keepNext = table.keep && r + 1 < table.rows.size();
    out += "<w:tr><w:trPr><w:cantSplit/>";
    if (r == 0 && table.head) out += "<w:tblHeader/>";
    out += heightMark;
    out += "</w:trPr>";
    for (std::size_t c = 0; c < columns; ++c) {
      const DocCell& cell = c < row.size() ? row[c] : emptyCell;
      out += "<w:tc><w:tcPr><w:tcW w:w=\"" + widths[c] + "\" w:type=\"dxa\"/>";
      if (table.center) out += "<w:vAlign w:val=\"center\"/>";
      if (isHexColour(cell.shade)) out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + cell.shade + "\"/>";
      out += "</w:tcPr>";
      for (const auto& para : cell.paras.empty() ? oneEmptyParagraph : cell.paras) {
        // Cell text defaults to 11 points with 2 points after each paragraph. Pictures in cells
        // join the same list, so they are numbered row by row in reading order.
        out += paraXMLKeep(para, "", cellAlign, 11, 2, keepNext, docPics);
      }
      out += "</w:tc>";
    }
    out += "</w:tr>";
  }
  out += "</w:tbl>";
  // Without a paragraph between them, Word would join two tables that follow each other into one.
  out += paraXMLKeep({}, "", "", 6, 4, false, docPics);
  return out;
}

// Must run after all markup is built, since it lists only what picXML has recorded by then. A
// first PNG gives Id "img1" and target "media/pic1.png", the name its part in the package must
// bear.
std::string picRels(const DocPics& docPics) {
  std::string out;
  for (std::size_t i = 0; i < docPics.size(); ++i) {
    std::string n = std::to_string(i + 1);
    out += "<Relationship Id=\"img" + n +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/pic" +
           n + "." + docPics[i].ext + "\"/>\n";
  }
  return out;
}

}  // namespace documents
